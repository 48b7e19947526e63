// Building the multipart form parts and reading the body out of them.
#include "http/http_form.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "text/text_encoding.h"
#include "text/wide_string.h"

namespace quillmar {

namespace {

std::string DelimiterLine() {
  return "--" + std::string(HttpForm::kBoundary) + "\r\n";
}

}  // namespace

void HttpForm::Append(std::string bytes) {
  Part part;
  part.length = bytes.size();
  part.bytes = std::move(bytes);
  parts_.push_back(std::move(part));
}

int HttpForm::AddField(std::u16string_view name, std::u16string_view value) {
  Append(DelimiterLine() + "Content-Disposition: form-data; name=\"" + EncodeLocaleNarrow(name) +
         "\"\r\n\r\n" + EncodeLocaleNarrow(value) + "\r\n");
  return 1;
}

int HttpForm::AddFile(std::optional<std::u16string_view> name, std::u16string_view path) {
  const std::string native = WideString(path).ToUtf8Bytes();
  if (native.empty()) return 0;
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0) {
    ::close(fd);
    return 0;
  }
  if (name) {
    Append(DelimiterLine() + "Content-Disposition: form-data; name=\"" + EncodeLocaleNarrow(*name) +
           "\"; filename=\"" + EncodeLocaleNarrow(FileNamePart(path)) +
           "\"\r\nContent-Type: application/octet-stream\r\n\r\n");
  }
  Part content;
  content.fd = fd;
  content.length = static_cast<std::uint64_t>(size);
  parts_.push_back(std::move(content));
  if (name) Append("\r\n");
  return 1;
}

void HttpForm::Close() {
  Append("--" + std::string(kBoundary) + "--\r\n");
}

void HttpForm::Clear() {
  for (const Part& part : parts_) {
    if (part.fd >= 0) ::close(part.fd);
  }
  parts_.clear();
  read_part_ = 0;
  read_offset_ = 0;
}

std::uint64_t HttpForm::TotalLength() const {
  std::uint64_t total = 0;
  for (const Part& part : parts_) total += part.length;
  return total;
}

std::int64_t HttpForm::Read(std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size() && read_part_ < parts_.size()) {
    const Part& part = parts_[read_part_];
    std::size_t got =
        static_cast<std::size_t>(std::min<std::uint64_t>(part.length - read_offset_, buffer.size() - filled));
    if (part.fd < 0) {
      std::copy_n(part.bytes.data() + read_offset_, got, buffer.data() + filled);
    } else if (got > 0) {
      ssize_t read;
      do {
        read = ::pread(part.fd, buffer.data() + filled, got, static_cast<off_t>(read_offset_));
      } while (read < 0 && errno == EINTR);
      // A file that shrank since it was added would send a body shorter than announced.
      if (read <= 0) return -1;
      got = static_cast<std::size_t>(read);
    }
    filled += got;
    read_offset_ += got;
    if (read_offset_ == part.length) {
      ++read_part_;
      read_offset_ = 0;
    }
  }
  return static_cast<std::int64_t>(filled);
}

int HttpForm::Seek(std::uint64_t offset) {
  read_part_ = 0;
  read_offset_ = 0;
  while (read_part_ < parts_.size() && offset >= parts_[read_part_].length) {
    offset -= parts_[read_part_].length;
    ++read_part_;
  }
  if (read_part_ == parts_.size() && offset > 0) return 0;
  read_offset_ = offset;
  return 1;
}

}  // namespace quillmar
