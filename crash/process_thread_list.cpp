// The threads of this process, read from /proc/self/task inside a fatal-signal handler.
#include "crash/process_thread_list.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "crash/signal_safe_text.h"

namespace quillmar {
namespace {

// The record getdents64 fills; glibc has no declaration of it in older versions.
struct DirectoryEntry64 {
  std::uint64_t inode;
  std::int64_t offset;
  unsigned short record_length;
  unsigned char type;
  // The name runs on past the end of this struct up to its terminating zero, so only record_length
  // tells how large a record is.
  char name[1];
};

int OpenRetrying(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

int ProcessThreadList::Collect() {
  count_ = 0;
  const int fd = OpenRetrying("/proc/self/task", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return 0;
  alignas(8) char buffer[4096];
  for (;;) {
    const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const DirectoryEntry64*>(buffer + at);
      // Advanced before the checks below, so that skipping a name still moves on to the next
      // record.
      at += entry->record_length;
      std::uint32_t id = 0;
      const char* digit = entry->name;
      if (*digit < '0' || *digit > '9') continue;  // "." and ".."
      for (; *digit >= '0' && *digit <= '9'; ++digit) id = id * 10 + static_cast<std::uint32_t>(*digit - '0');
      // Leaves only the record loop: the outer loop still reads the folder to its end, and the
      // result stays 1 with the first kCapacity threads kept.
      if (count_ == kCapacity) break;
      Thread& thread = threads_[count_++];
      thread.id = id;
      ReadName(thread);
    }
  }
  ::close(fd);
  return 1;
}

void ProcessThreadList::ReadName(Thread& thread) const {
  // Set first, so a thread that ends between the listing and the open below stays in the list with
  // an empty name.
  thread.name[0] = '\0';
  SignalSafeText path;
  path.Text("/proc/self/task/").Decimal(thread.id).Text("/comm");
  char path_text[64];
  const auto view = path.view();
  if (view.size() >= sizeof(path_text)) return;
  std::memcpy(path_text, view.data(), view.size());
  path_text[view.size()] = '\0';
  const int fd = OpenRetrying(path_text, O_RDONLY);
  if (fd < 0) return;
  ssize_t got;
  do {
    got = ::read(fd, thread.name, sizeof(thread.name) - 1);
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  if (got <= 0) return;
  // The kernel ends the name with a newline: "main\n" gives got 5, which drops to 4, and the zero
  // replaces the newline. At most 19 bytes are read, so the index stays inside name.
  if (thread.name[got - 1] == '\n') --got;
  thread.name[got] = '\0';
}

}  // namespace quillmar
