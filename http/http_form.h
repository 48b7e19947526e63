// The parts of a multipart form body, in the order they were added, read out in chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar {

class HttpForm {
 public:
  // 29 hyphens and "1234567890123"; a delimiter line is two more hyphens and this.
  static constexpr std::string_view kBoundary = "-----------------------------1234567890123";
  static constexpr std::string_view kContentType =
      "Content-Type: multipart/form-data; boundary=-----------------------------1234567890123";

  HttpForm() = default;
  ~HttpForm() { Clear(); }
  HttpForm(const HttpForm&) = delete;
  HttpForm& operator=(const HttpForm&) = delete;

  // Texts go in the locale's narrow encoding. 1, or 0 when nothing was added.
  int AddField(std::u16string_view name, std::u16string_view value);
  // The file is opened now and stays open until the form is cleared; its content is read
  // in chunks while the body is sent, never held whole. Without a name only the content
  // is added (no header and end parts).
  int AddFile(std::optional<std::u16string_view> name, std::u16string_view path);
  // Appends the closing delimiter.
  void Close();
  // Forgets every part and closes their files.
  void Clear();

  std::size_t PartCount() const { return parts_.size(); }
  bool IsEmpty() const { return parts_.empty(); }
  std::uint64_t TotalLength() const;

  // Copies the next body bytes into `buffer` from the read position: the count, 0 at the
  // end, -1 when a file could not be read or ended early.
  std::int64_t Read(std::span<std::uint8_t> buffer);
  // Moves the read position (a request that is sent again starts over). 0 when out of range.
  int Seek(std::uint64_t offset);

 private:
  // A block of bytes, or a file read from its descriptor when `fd` is not -1.
  struct Part {
    std::string bytes;
    int fd = -1;
    std::uint64_t length = 0;
  };
  void Append(std::string bytes);

  std::vector<Part> parts_;
  std::size_t read_part_ = 0;
  std::uint64_t read_offset_ = 0;  // within the part
};

}  // namespace quillmar
