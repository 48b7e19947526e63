// Reading traced packet fields through the bounds-checked byte reader.
#include "core/trace_field_reader.h"

#include <algorithm>
#include <cstdio>

namespace quillmar {

std::string TraceHex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
  return text;
}

std::string TraceNamed(std::span<const cip::CodeText> table, std::uint32_t code, int digits) {
  std::string text = TraceHex(code, digits);
  if (const auto name = cip::findCodeText(table, code)) text += " " + std::string(*name);
  return text;
}

std::uint32_t TraceFieldReader::Number(std::size_t size, const char* what) {
  if (!Has(size)) {
    Malformed(std::string(what) + " missing");
    return 0;
  }
  switch (size) {
    case 1:
      return reader_.u8();
    case 2:
      return reader_.u16le();
    default:
      return reader_.u32le();
  }
}

std::uint32_t TraceFieldReader::Field(const char* name, std::size_t size,
                                      std::span<const cip::CodeText> table) {
  const std::size_t at = offset();
  if (!Has(size)) return Number(size, name);
  const std::uint32_t value = Number(size, name);
  const int digits = static_cast<int>(size * 2);
  Add(at, size, name, table.empty() ? TraceHex(value, digits) : TraceNamed(table, value, digits));
  return value;
}

std::uint32_t TraceFieldReader::Count(const char* name, std::size_t size, const char* unit) {
  const std::size_t at = offset();
  if (!Has(size)) return Number(size, name);
  const std::uint32_t value = Number(size, name);
  Add(at, size, name, std::to_string(value) + (*unit != '\0' ? std::string(" ") + unit : std::string()));
  return value;
}

void TraceFieldReader::Add(std::size_t at, std::size_t length, std::string name, std::string value) {
  fields_.push_back({at, length, std::move(name), std::move(value), depth_});
}

std::span<const std::uint8_t> TraceFieldReader::Bytes(const char* name, std::size_t size) {
  if (!ok()) return {};
  const std::size_t at = offset();
  const std::size_t there = std::min(size, reader_.remaining());
  const std::span<const std::uint8_t> taken = reader_.bytes(there);
  if (there > 0) Add(at, there, name, std::to_string(there) + " bytes");
  if (there < size)
    Malformed(std::string(name) + ": " + std::to_string(size) + " bytes announced, " + std::to_string(there) +
              " there");
  return taken;
}

std::span<const std::uint8_t> TraceFieldReader::Peek(std::size_t size, const char* what) {
  if (!Has(size)) {
    Malformed(std::string(what) + ": " + std::to_string(size) + " bytes announced, " +
              std::to_string(ok() ? reader_.remaining() : 0) + " there");
    return {};
  }
  return bytes_.subspan(reader_.position(), size);
}

void TraceFieldReader::Malformed(const std::string& why) {
  if (malformed_) return;
  malformed_ = true;
  Add(offset(), reader_.remaining(), "Malformed", why);
  reader_.skip(reader_.remaining());
}

}  // namespace quillmar
