#include "eip/library/access/abandoned_calls.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace quillmar::eip {

AbandonedCalls& AbandonedCalls::instance() {
  static AbandonedCalls calls;
  return calls;
}

AbandonedCalls::AbandonedCalls() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
  }
}

void AbandonedCalls::raise() noexcept {
  // One byte left unread keeps the read end readable for every wait until lowered; a full
  // pipe (raised many times) is raised already.
  if (writeEnd_ < 0 || raised()) return;
  const char byte = 1;
  while (::write(writeEnd_, &byte, 1) < 0 && errno == EINTR) {
  }
}

void AbandonedCalls::lower() noexcept {
  if (readEnd_ < 0) return;
  char bytes[64];
  while (::read(readEnd_, bytes, sizeof bytes) > 0 || errno == EINTR) {
  }
}

bool AbandonedCalls::raised() const noexcept {
  if (readEnd_ < 0) return false;
  pollfd entry{readEnd_, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}

}  // namespace quillmar::eip
