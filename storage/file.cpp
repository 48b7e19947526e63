// The file object over POSIX file descriptors.
#include "storage/file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillmar {

namespace {
constexpr std::size_t kReadBufferSize = 4096;
constexpr std::size_t kWriteChunk = 1048576;

// Writes until all bytes are out or the system refuses; `done` counts what was written.
bool WriteFully(int fd, const std::uint8_t* data, std::size_t count, std::size_t chunk, std::size_t& done,
                int& error) {
  while (done < count) {
    const ssize_t written = ::write(fd, data + done, std::min(count - done, chunk));
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (written == 0) {
      error = EIO;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}
}  // namespace

File::~File() { Close(); }

int File::Open(std::u16string_view path, int mode, std::uint32_t flags, std::uint32_t /*share*/) {
  Close();
  int oflags = O_CLOEXEC;
  switch (mode) {
    case kRead: oflags |= O_RDONLY; break;
    case kWriteTruncate: oflags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case kWriteExisting: oflags |= O_WRONLY; break;
    case kWriteAlways: oflags |= O_WRONLY | O_CREAT; break;
    case kReadWriteAlways: oflags |= O_RDWR | O_CREAT; break;
    case kReadWriteExisting: oflags |= O_RDWR; break;
    default: return 0;
  }
  const std::string native = WideString(path).ToUtf8Bytes();
  if (native.empty()) return 0;
  const int fd = ::open(native.c_str(), oflags, 0666);
  if (fd < 0) return 0;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return 0;
  }
  if (flags & kSequential) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  fd_ = fd;
  mode_ = mode;
  if (flags & kDeleteWhenClosed) delete_path_ = native;
  read_valid_ = read_position_ = 0;
  read_error_ = false;
  return 1;
}

int File::Close() {
  Unmap();
  if (fd_ < 0) return 0;
  const int result = ::close(fd_) == 0 ? 1 : 0;
  fd_ = -1;
  if (!delete_path_.empty()) {
    ::unlink(delete_path_.c_str());
    delete_path_.clear();
  }
  read_valid_ = read_position_ = 0;
  return result;
}

int File::Write(std::size_t count, const void* bytes) {
  if (fd_ < 0 || (count > 0 && bytes == nullptr)) return 0;
  const auto* data = static_cast<const std::uint8_t*>(bytes);
  int error = 0;
  std::size_t done = 0;
  if (WriteFully(fd_, data, count, count ? count : 1, done, error)) return 1;
  // The system refused the block for lack of resources: the rest goes in chunks of at
  // most 1 MiB, starting where the first attempt stopped.
  if (error == ENOMEM || error == ENOBUFS || error == EFBIG || error == EINVAL) {
    return WriteFully(fd_, data, count, kWriteChunk, done, error) ? 1 : 0;
  }
  return 0;
}

int File::RefillReadBuffer() {
  if (!read_buffer_) read_buffer_ = std::make_unique<std::uint8_t[]>(kReadBufferSize);
  // Keep an odd trailing byte of a wide character at the front.
  const std::size_t keep = read_valid_ - std::min(read_position_, read_valid_);
  std::memmove(read_buffer_.get(), read_buffer_.get() + read_position_, keep);
  read_valid_ = keep;
  read_position_ = 0;
  for (;;) {
    const ssize_t got = ::read(fd_, read_buffer_.get() + read_valid_, kReadBufferSize - read_valid_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      read_error_ = true;
      return 0;
    }
    read_valid_ += static_cast<std::size_t>(got);
    return got > 0 ? 1 : 0;
  }
}

bool File::PeekUnit(bool wide, char16_t& unit) {
  const std::size_t size = wide ? 2 : 1;
  while (read_valid_ - read_position_ < size) {
    if (!RefillReadBuffer()) return false;
  }
  const std::uint8_t* p = read_buffer_.get() + read_position_;
  unit = wide ? static_cast<char16_t>(p[0] | (p[1] << 8)) : static_cast<char16_t>(p[0]);
  return true;
}

void File::ConsumeUnit(bool wide) { read_position_ += wide ? 2 : 1; }

// A line ends at LF outside quotes, or at CR LF; a CR followed by anything else
// ends the line before that character. Inside quotes CR and LF belong to the line.
// NUL characters are skipped. Byte lines keep each byte as the character of the same
// value, without decoding.
int File::ReadLine(WideString& line, bool wide, char16_t quote) {
  line.Clear();
  if (fd_ < 0) return 0;
  std::u16string text;
  bool in_quotes = false;
  char16_t unit = 0;
  while (PeekUnit(wide, unit)) {
    if (unit == 0) {
      ConsumeUnit(wide);
      continue;
    }
    if (quote != 0 && unit == quote) in_quotes = !in_quotes;
    if (!in_quotes) {
      if (unit == u'\n') {
        ConsumeUnit(wide);
        line.Assign(text);
        return 1;
      }
      if (unit == u'\r') {
        ConsumeUnit(wide);
        char16_t next = 0;
        if (PeekUnit(wide, next) && next == u'\n') ConsumeUnit(wide);
        line.Assign(text);
        return 1;
      }
    }
    text.push_back(unit);
    ConsumeUnit(wide);
  }
  if (read_error_) return 0;
  line.Assign(text);
  return text.empty() ? 0 : 1;
}

std::int64_t File::Size() const {
  if (fd_ < 0) return -1;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

int File::Seek(int origin, std::int64_t offset) {
  if (fd_ < 0) return 0;
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) return 0;
  // Bytes already buffered for line reading are no longer where the file is.
  if (whence == SEEK_CUR) offset -= static_cast<std::int64_t>(read_valid_ - read_position_);
  read_valid_ = read_position_ = 0;
  return ::lseek(fd_, static_cast<off_t>(offset), whence) >= 0 ? 1 : 0;
}

int File::SetEnd() {
  if (fd_ < 0) return 0;
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  if (position < 0) return 0;
  return ::ftruncate(fd_, position) == 0 ? 1 : 0;
}

int File::Flush() {
  if (fd_ < 0) return 0;
  return ::fsync(fd_) == 0 ? 1 : 0;
}

int File::Map() {
  if (fd_ < 0) return 0;
  Unmap();
  const std::int64_t size = Size();
  if (size <= 0) return 0;  // an empty file has nothing to map
  const bool writable = mode_ == kReadWriteAlways || mode_ == kReadWriteExisting;
  void* view = ::mmap(nullptr, static_cast<std::size_t>(size), writable ? PROT_READ | PROT_WRITE : PROT_READ,
                      MAP_SHARED, fd_, 0);
  if (view == MAP_FAILED) return 0;
  view_ = view;
  view_size_ = static_cast<std::size_t>(size);
  writable_map_ = writable;
  return 1;
}

void File::Unmap() {
  if (view_ != nullptr) ::munmap(view_, view_size_);
  view_ = nullptr;
  view_size_ = 0;
  writable_map_ = false;
}

int File::WriteUtf8Mark() {
  static constexpr std::uint8_t kMark[] = {0xEF, 0xBB, 0xBF};
  return Write(sizeof kMark, kMark);
}

int File::WriteUtf16Mark() {
  static constexpr std::uint8_t kMark[] = {0xFF, 0xFE};
  return Write(sizeof kMark, kMark);
}

}  // namespace quillmar
