// The file object: fixed open modes, chunked writes, a buffered line reader and mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "text/wide_string.h"

namespace quillmar {

class File {
 public:
  // Open modes: what happens to an existing and to a missing file.
  enum Mode : int {
    kRead = 0,                 // read; existing: open, missing: fail
    kWriteTruncate = 1,        // write; existing: truncate, missing: create
    kWriteExisting = 2,        // write; existing: open, missing: fail
    kWriteAlways = 3,          // write; existing: open, missing: create
    kReadWriteAlways = 4,      // read and write; existing: open, missing: create
    kReadWriteExisting = 5,    // read and write; existing: open, missing: fail
  };
  // File flags.
  static constexpr std::uint32_t kDeleteWhenClosed = 0x04000000;
  static constexpr std::uint32_t kSequential = 0x08000000;
  // Share modes have no equivalent on POSIX (other openers are never locked out);
  // the value is accepted so callers keep their meaning.
  static constexpr std::uint32_t kShareReadWrite = 3;

  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  int Open(std::u16string_view path, int mode, std::uint32_t flags = 0, std::uint32_t share = kShareReadWrite);
  // Closes (and unmaps); a file opened with kDeleteWhenClosed is deleted now.
  int Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Writes every byte; success only when all were written.
  int Write(std::size_t count, const void* bytes);
  // Reads one line (see the line rules in file.cpp); 0 at the end of the file or on error.
  int ReadLine(WideString& line, bool wide, char16_t quote = 0);
  // Size in bytes, or -1 when not open.
  std::int64_t Size() const;
  // origin 0 = start, 1 = current, 2 = end.
  int Seek(int origin, std::int64_t offset);
  int SetEnd();
  int Flush();
  // Maps the whole file, read-only unless it was opened for writing.
  int Map();
  const std::uint8_t* MappedData() const { return static_cast<const std::uint8_t*>(view_); }
  std::uint8_t* MappedWritableData() const { return writable_map_ ? static_cast<std::uint8_t*>(view_) : nullptr; }
  std::size_t MappedSize() const { return view_size_; }
  int WriteUtf8Mark();
  int WriteUtf16Mark();

 private:
  void Unmap();
  int RefillReadBuffer();
  // Reads one character unit (1 or 2 bytes); false at the end of the file.
  bool PeekUnit(bool wide, char16_t& unit);
  void ConsumeUnit(bool wide);

  int fd_ = -1;
  int mode_ = kRead;
  std::string delete_path_;  // set when the file goes at close
  void* view_ = nullptr;
  std::size_t view_size_ = 0;
  bool writable_map_ = false;
  std::unique_ptr<std::uint8_t[]> read_buffer_;
  std::size_t read_valid_ = 0;
  std::size_t read_position_ = 0;
  bool read_error_ = false;
};

}  // namespace quillmar
