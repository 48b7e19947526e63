// Splitting a checked tag name into symbolic and element segments.
#include "eip/library/wire/tag_path.h"

#include "bytes/byte_writer.h"
#include "eip/library/api/tag_name_rules.h"
#include "eip/library/codes/cip_codes.h"

namespace quillmar::eip {

namespace {

void writeSymbol(ByteWriter& writer, std::string_view symbol) {
  writer.u8(cip::kAnsiExtendedSymbol);
  writer.u8(static_cast<std::uint8_t>(symbol.size()));
  writer.text(symbol);
  if (symbol.size() % 2 != 0) writer.u8(0x00);
}

void writeElement(ByteWriter& writer, std::uint32_t index) {
  if (index <= 0xFF) {
    writer.u8(kElementSegment8);
    writer.u8(static_cast<std::uint8_t>(index));
  } else if (index <= 0xFFFF) {
    writer.u8(kElementSegment16);
    writer.u8(0x00);
    writer.u16le(static_cast<std::uint16_t>(index));
  } else {
    writer.u8(kElementSegment32);
    writer.u8(0x00);
    writer.u32le(index);
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeTagPath(std::string_view tagName) {
  if (cipTagNameFault(tagName.data(), tagName.size()) != CIP_TAG_NAME_FITS) return std::nullopt;
  // The rules have been checked: every symbol ends at "[", "." or the end, every index is a
  // run of digits that fits 32 bits.
  ByteWriter writer;
  std::size_t at = 0;
  while (at < tagName.size()) {
    std::size_t end = tagName.find_first_of("[.", at);
    if (end == std::string_view::npos) end = tagName.size();
    writeSymbol(writer, tagName.substr(at, end - at));
    at = end;
    if (at < tagName.size() && tagName[at] == '[') {
      do {
        ++at;
        std::uint32_t index = 0;
        while (tagName[at] >= '0' && tagName[at] <= '9') {
          index = index * 10u + static_cast<std::uint32_t>(tagName[at] - '0');
          ++at;
        }
        writeElement(writer, index);
      } while (tagName[at] == ',');
      ++at;  // the closing bracket
    }
    if (at < tagName.size()) ++at;  // the dot before the next member
  }
  return writer.take();
}

}  // namespace quillmar::eip
