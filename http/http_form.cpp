// Building the multipart form parts and reading the body out of them.
#include "http/http_form.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "text/text_encoding.h"
#include "text/wide_string.h"

namespace quillmar {

namespace {

constexpr std::size_t kBoundaryHyphens = 10;
constexpr std::string_view kBoundaryAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A boundary nobody outside can predict, so nothing typed into a field or put into a file
// ahead of time can close a part early.
std::string RandomBoundary() {
  std::string boundary(kBoundaryHyphens, '-');
  unsigned char random[HttpForm::kBoundaryLength - kBoundaryHyphens];
  std::size_t filled = 0;
  while (filled < sizeof random) {
    const ssize_t got = ::getrandom(random + filled, sizeof random - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      // No kernel source: the standard library's, which is still unknown to a peer.
      std::random_device device;
      for (; filled < sizeof random; ++filled) random[filled] = static_cast<unsigned char>(device());
    }
  }
  for (unsigned char byte : random) boundary.push_back(kBoundaryAlphabet[byte % kBoundaryAlphabet.size()]);
  return boundary;
}

}  // namespace

HttpForm::HttpForm() : boundary_(RandomBoundary()) {}

bool HttpForm::IsSafeName(std::u16string_view name) {
  return name.find_first_of(u"\r\n\"") == std::u16string_view::npos;
}

void HttpForm::Append(std::string bytes) {
  Part part;
  part.length = bytes.size();
  part.bytes = std::move(bytes);
  parts_.push_back(std::move(part));
}

void HttpForm::AppendDelimiter(Part::Kind kind) {
  Part part;
  part.kind = kind;
  part.length = DelimiterBytes(kind).size();
  parts_.push_back(std::move(part));
}

std::string HttpForm::DelimiterBytes(Part::Kind kind) const {
  return "--" + boundary_ + (kind == Part::kClosing ? "--\r\n" : "\r\n");
}

std::string HttpForm::ContentTypeLine() const {
  return "Content-Type: multipart/form-data; boundary=" + boundary_;
}

int HttpForm::AddField(std::u16string_view name, std::u16string_view value) {
  if (!IsSafeName(name)) return 0;
  AppendDelimiter(Part::kDelimiter);
  Append("Content-Disposition: form-data; name=\"" + EncodeLocaleNarrow(name) + "\"\r\n\r\n" +
         EncodeLocaleNarrow(value) + "\r\n");
  return 1;
}

int HttpForm::AddFile(std::optional<std::u16string_view> name, std::u16string_view path) {
  const std::string native = WideString(path).ToUtf8Bytes();
  if (native.empty()) return 0;
  if (name && (!IsSafeName(*name) || !IsSafeName(FileNamePart(path)))) return 0;
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0) {
    ::close(fd);
    return 0;
  }
  if (name) {
    AppendDelimiter(Part::kDelimiter);
    Append("Content-Disposition: form-data; name=\"" + EncodeLocaleNarrow(*name) + "\"; filename=\"" +
           EncodeLocaleNarrow(FileNamePart(path)) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n");
  }
  Part content;
  content.kind = Part::kFile;
  content.fd = fd;
  content.length = static_cast<std::uint64_t>(size);
  parts_.push_back(std::move(content));
  if (name) Append("\r\n");
  return 1;
}

void HttpForm::Close() {
  AppendDelimiter(Part::kClosing);
}

void HttpForm::Clear() {
  for (const Part& part : parts_) {
    if (part.fd >= 0) ::close(part.fd);
  }
  parts_.clear();
  read_part_ = 0;
  read_offset_ = 0;
  boundary_ = RandomBoundary();
}

bool HttpForm::Contains(const Part& part, std::string_view text) const {
  if (part.kind == Part::kBytes) return part.bytes.find(text) != std::string::npos;
  if (part.kind != Part::kFile) return false;
  // Read in blocks that overlap by one less than the text, so a match across two is found.
  std::string block;
  std::vector<char> buffer(65536);
  for (std::uint64_t offset = 0; offset < part.length;) {
    const ssize_t got = ::pread(part.fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    block.append(buffer.data(), static_cast<std::size_t>(got));
    if (block.find(text) != std::string::npos) return true;
    if (block.size() >= text.size()) block.erase(0, block.size() - (text.size() - 1));
    offset += static_cast<std::uint64_t>(got);
  }
  return false;
}

int HttpForm::ChooseBoundary() {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const bool taken = std::any_of(parts_.begin(), parts_.end(),
                                   [&](const Part& part) { return Contains(part, boundary_); });
    if (!taken) return 1;
    boundary_ = RandomBoundary();  // the lengths of the parts stay as they are
  }
  return 0;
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
    if (part.kind == Part::kFile) {
      if (got > 0) {
        ssize_t read;
        do {
          read = ::pread(part.fd, buffer.data() + filled, got, static_cast<off_t>(read_offset_));
        } while (read < 0 && errno == EINTR);
        // A file that shrank since it was added would send a body shorter than announced.
        if (read <= 0) return -1;
        got = static_cast<std::size_t>(read);
      }
    } else {
      const std::string delimiter = part.kind == Part::kBytes ? std::string() : DelimiterBytes(part.kind);
      const std::string& bytes = part.kind == Part::kBytes ? part.bytes : delimiter;
      std::copy_n(bytes.data() + read_offset_, got, buffer.data() + filled);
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
