// The threads of this process, read from /proc/self/task inside a fatal-signal handler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmar {

// Fixed capacity, no allocation, only system calls. Linux tells a process the names of its
// threads but not where their stacks lie or where they started; those stay 0 here and the
// fault handler fills in what it knows for the faulting thread and the main thread.
class ProcessThreadList {
 public:
  static constexpr std::size_t kCapacity = 1024;

  struct Thread {
    std::uint32_t id;
    char name[20];  // the kernel keeps at most 15 characters
  };

  // 1 on success, 0 when the task folder could not be read.
  int Collect();
  std::size_t size() const { return count_; }
  const Thread& operator[](std::size_t index) const { return threads_[index]; }

 private:
  void ReadName(Thread& thread) const;

  Thread threads_[kCapacity];
  std::size_t count_ = 0;
};

}  // namespace quillmar
