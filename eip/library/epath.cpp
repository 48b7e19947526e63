// Packing of logical EPath segments.
#include "eip/library/epath.h"

#include "eip/library/byte_writer.h"

namespace quillmar::eip {

namespace {

// Logical segment type bits: class 0x20, instance 0x24, attribute 0x30; format bit 0x01
// selects a 16-bit value, which follows a pad byte so that it starts on a word.
void appendSegment(ByteWriter& writer, std::uint8_t type, std::uint16_t value, EPathPacking packing) {
  if (packing == EPathPacking::Logical8 && value <= 0xFF) {
    writer.u8(type);
    writer.u8(static_cast<std::uint8_t>(value));
  } else {
    writer.u8(static_cast<std::uint8_t>(type | 0x01));
    writer.u8(0x00);
    writer.u16le(value);
  }
}

}  // namespace

std::vector<std::uint8_t> EPath::pack(EPathPacking packing) const {
  ByteWriter writer;
  appendSegment(writer, 0x20, classId, packing);
  appendSegment(writer, 0x24, instanceId, packing);
  if (attributeId) appendSegment(writer, 0x30, *attributeId, packing);
  return writer.take();
}

}  // namespace quillmar::eip
