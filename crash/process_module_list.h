// The objects loaded into this process, read from /proc/self/maps inside a fatal-signal handler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmar {

// Fixed capacity and no allocation: the list is filled while the process is dying. The ELF
// headers are read from the process's own memory, so the build id comes without opening files.
class ProcessModuleList {
 public:
  static constexpr std::size_t kCapacity = 512;
  static constexpr std::size_t kPathCapacity = 512;

  struct Module {
    std::uint64_t base;
    std::uint64_t end;
    std::uint64_t load_bias;
    std::uint64_t first_mapping_end;
    std::uint8_t build_id[32];
    std::uint32_t build_id_size;
    char path[kPathCapacity];
  };

  // Reads the map of the process; also notes the mapping that holds `stack_pointer`, which
  // bounds the faulting thread's stack. 1 on success, 0 when the map could not be read.
  int Collect(std::uint64_t stack_pointer);

  std::size_t size() const { return count_; }
  const Module& operator[](std::size_t index) const { return modules_[index]; }
  // The module whose mappings span `address`, or nullptr.
  const Module* Find(std::uint64_t address) const;
  // Bounds of the faulting thread's stack: the readable mapping with the stack pointer, or,
  // when the stack pointer has run off its stack into the guard area, the mapping just above
  // it. Both 0 when neither was found.
  std::uint64_t stack_low() const { return stack_low_; }
  std::uint64_t stack_high() const { return stack_high_; }
  // Bounds of the main thread's stack ("[stack]"); both 0 when it was not found.
  std::uint64_t main_stack_low() const { return main_stack_low_; }
  std::uint64_t main_stack_high() const { return main_stack_high_; }

 private:
  void AddMapping(std::uint64_t start, std::uint64_t end, std::uint64_t offset, bool readable,
                  const char* path, std::size_t path_size);
  // False when the file is not an ELF object.
  bool ReadElfHeaders(Module& module) const;

  Module modules_[kCapacity];
  std::size_t count_ = 0;
  std::uint64_t stack_pointer_ = 0;
  std::uint64_t stack_low_ = 0, stack_high_ = 0;
  std::uint64_t above_low_ = 0, above_high_ = 0;
  std::uint64_t main_stack_low_ = 0, main_stack_high_ = 0;
};

}  // namespace quillmar
