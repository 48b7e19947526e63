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
  // Every boundary has this many characters: hyphens, then random letters and digits. A
  // delimiter line is two more hyphens and the boundary.
  static constexpr std::size_t kBoundaryLength = 42;

  HttpForm();
  ~HttpForm() { Clear(); }
  HttpForm(const HttpForm&) = delete;
  HttpForm& operator=(const HttpForm&) = delete;

  // Texts go in the locale's narrow encoding. 1, or 0 when nothing was added: a name with
  // CR, LF or a double quote would end its header line or its quoted text early and let
  // the rest be read as further headers.
  int AddField(std::u16string_view name, std::u16string_view value);
  // The file is opened now and stays open until the form is cleared; its content is read
  // in chunks while the body is sent, never held whole. Without a name only the content
  // is added (no header and end parts). The same name rules apply to the field name and
  // to the file's own name.
  int AddFile(std::optional<std::u16string_view> name, std::u16string_view path);
  // Appends the closing delimiter.
  void Close();
  // Forgets every part and closes their files; the next parts get a new boundary.
  void Clear();

  // Picks a boundary that occurs in no field value and no file content (a random one is
  // tried again in the unlikely case it does). 0 when a file could not be read.
  int ChooseBoundary();
  std::string_view boundary() const { return boundary_; }
  // "Content-Type: multipart/form-data; boundary=" and the boundary.
  std::string ContentTypeLine() const;

  std::size_t PartCount() const { return parts_.size(); }
  bool IsEmpty() const { return parts_.empty(); }
  std::uint64_t TotalLength() const;

  // Copies the next body bytes into `buffer` from the read position: the count, 0 at the
  // end, -1 when a file could not be read or ended early.
  std::int64_t Read(std::span<std::uint8_t> buffer);
  // Moves the read position (a request that is sent again starts over). 0 when out of range.
  int Seek(std::uint64_t offset);

  // True when the name may stand in a part's header.
  static bool IsSafeName(std::u16string_view name);

 private:
  // A block of bytes, a file read from its descriptor when `fd` is not -1, or a delimiter
  // line written with the boundary of the moment.
  struct Part {
    enum Kind { kBytes, kFile, kDelimiter, kClosing };
    Kind kind = kBytes;
    std::string bytes;
    int fd = -1;
    std::uint64_t length = 0;
  };
  void Append(std::string bytes);
  void AppendDelimiter(Part::Kind kind);
  // The bytes of a delimiter part.
  std::string DelimiterBytes(Part::Kind kind) const;
  bool Contains(const Part& part, std::string_view text) const;

  std::vector<Part> parts_;
  std::string boundary_;
  std::size_t read_part_ = 0;
  std::uint64_t read_offset_ = 0;  // within the part
};

}  // namespace quillmar
