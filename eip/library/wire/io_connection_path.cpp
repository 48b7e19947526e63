// Packing and parsing of I/O connection paths (logical segments and the simple data segment).
#include "eip/library/wire/io_connection_path.h"

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "eip/library/codes/cip_codes.h"

namespace quillmar::eip {

namespace {

constexpr std::uint8_t kClass8 = cip::kLogicalClass8;
constexpr std::uint8_t kInstance8 = cip::kLogicalInstance8;
constexpr std::uint8_t kSixteenBit = cip::kLogical16BitFormat;

void writeLogical(ByteWriter& writer, std::uint8_t segment8, std::uint16_t value) {
  if (value <= 0xFF) {
    writer.u8(segment8);
    writer.u8(static_cast<std::uint8_t>(value));
  } else {
    writer.u8(static_cast<std::uint8_t>(segment8 | kSixteenBit));
    writer.u8(0);  // pad: the value starts on a word
    writer.u16le(value);
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> IoConnectionPath::encode() const {
  const std::size_t dataWords = (configData.size() + 1) / 2;
  if (dataWords > 0xFF) return std::nullopt;
  ByteWriter writer;
  writeLogical(writer, kClass8, classId);
  if (configInstance) writeLogical(writer, kInstance8, *configInstance);
  if (o2tPoint) writeLogical(writer, kConnectionPoint8, *o2tPoint);
  if (t2oPoint) writeLogical(writer, kConnectionPoint8, *t2oPoint);
  if (!configData.empty()) {
    writer.u8(kSimpleDataSegment);
    writer.u8(static_cast<std::uint8_t>(dataWords));
    writer.bytes(configData);
    if (configData.size() % 2 != 0) writer.u8(0);
  }
  return writer.take();
}

std::optional<IoConnectionPath> IoConnectionPath::decode(std::span<const std::uint8_t> path) {
  ByteReader reader(path);
  IoConnectionPath result;
  result.classId = 0;
  std::vector<std::uint16_t> points;
  bool haveClass = false;
  while (reader.ok() && !reader.atEnd()) {
    const std::uint8_t segment = reader.u8();
    if (segment == kSimpleDataSegment) {
      const std::size_t words = reader.u8();
      const auto data = reader.bytes(words * 2);
      result.configData.assign(data.begin(), data.end());
      continue;
    }
    const bool wide = (segment & kSixteenBit) != 0;
    std::uint16_t value = 0;
    if (wide) {
      reader.u8();
      value = reader.u16le();
    } else {
      value = reader.u8();
    }
    switch (segment & ~kSixteenBit) {
      case kClass8:
        result.classId = value;
        haveClass = true;
        break;
      case kInstance8:
        result.configInstance = value;
        break;
      case kConnectionPoint8:
        points.push_back(value);
        break;
      default:
        return std::nullopt;
    }
  }
  if (!reader.ok() || !haveClass || points.empty() || points.size() > 2) return std::nullopt;
  if (points.size() == 2) result.o2tPoint = points[0];
  result.t2oPoint = points.back();
  return result;
}

}  // namespace quillmar::eip
