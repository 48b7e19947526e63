// A cursor over part of a traced packet that records each field it reads, by packet offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bytes/byte_reader.h"
#include "eip/library/codes/cip_codes.h"

namespace quillmar {

struct TraceField {
  std::size_t offset = 0;  // from the start of the encapsulation packet
  std::size_t length = 0;
  std::string name;   // "Encapsulation command", "CIP general status", ...
  std::string value;  // "0x006F SendRRData"
  int depth = 0;      // 1 for the fields of an embedded message, 2 inside that, ...
};

// "0x0E" with as many digits as asked.
std::string TraceHex(std::uint32_t value, int digits);
// "0x0E Get Attribute Single": the code and, where the table holds it, its name.
std::string TraceNamed(std::span<const cip::CodeText> table, std::uint32_t code, int digits);

// Reads a span that starts `base` bytes into the packet. A field that is not all there is
// not read: the reader says so once in a "Malformed" field, moves to the end and stays failed,
// so that a decoder can go on calling it and never reads past the bytes.
class TraceFieldReader {
 public:
  TraceFieldReader(std::span<const std::uint8_t> bytes, std::size_t base, std::vector<TraceField>& fields,
                   int depth = 0)
      : bytes_(bytes), reader_(bytes), base_(base), fields_(fields), depth_(depth) {}

  bool Has(std::size_t count) const { return ok() && count <= reader_.remaining(); }
  bool ok() const { return !malformed_; }
  std::size_t remaining() const { return reader_.remaining(); }
  // The packet offset of the next byte.
  std::size_t offset() const { return base_ + reader_.position(); }
  std::size_t position() const { return reader_.position(); }
  int depth() const { return depth_; }
  std::vector<TraceField>& fields() { return fields_; }

  // Little-endian number of 1, 2 or 4 bytes, without a field; 0 when it is not there.
  std::uint32_t Number(std::size_t size, const char* what);
  // A number shown as hex, or as the table's name for it.
  std::uint32_t Field(const char* name, std::size_t size, std::span<const cip::CodeText> table = {});
  // A number shown in decimal, with an optional unit ("ticks").
  std::uint32_t Count(const char* name, std::size_t size, const char* unit = "");
  // A field whose text the caller made; the bytes must already have been read from `at`.
  void Add(std::size_t at, std::size_t length, std::string name, std::string value);
  // `size` bytes shown by their count; fewer (and malformed) when the span ends first.
  std::span<const std::uint8_t> Bytes(const char* name, std::size_t size);
  // The next `size` bytes, not read; empty (and malformed) when they are not all there.
  std::span<const std::uint8_t> Peek(std::size_t size, const char* what);
  void Skip(std::size_t size) { reader_.skip(std::min(size, reader_.remaining())); }
  // Notes why the rest cannot be read, once, and gives up the rest.
  void Malformed(const std::string& why);

 private:
  std::span<const std::uint8_t> bytes_;
  ByteReader reader_;
  std::size_t base_;
  std::vector<TraceField>& fields_;
  int depth_;
  bool malformed_ = false;
};

}  // namespace quillmar
