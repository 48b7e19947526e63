// Packing of logical EPath segments.
#include "eip/library/wire/epath.h"

#include "bytes/byte_writer.h"
#include "eip/library/codes/cip_codes.h"

namespace quillmar::eip {

namespace {

// type is the 8-bit form of the logical segment; the 16-bit form sets the format bit and
// puts a pad byte before the value so that it starts on a word.
void appendSegment(ByteWriter& writer, cip::SegmentType type, std::uint16_t value, EPathPacking packing) {
  if (packing == EPathPacking::kLogical8 && value <= 0xFF) {
    writer.u8(type);
    writer.u8(static_cast<std::uint8_t>(value));
  } else {
    writer.u8(static_cast<std::uint8_t>(type | cip::kLogical16BitFormat));
    writer.u8(0x00);
    writer.u16le(value);
  }
}

}  // namespace

std::vector<std::uint8_t> EPath::pack(EPathPacking packing) const {
  ByteWriter writer;
  appendSegment(writer, cip::kLogicalClass8, classId, packing);
  appendSegment(writer, cip::kLogicalInstance8, instanceId, packing);
  if (attributeId) appendSegment(writer, cip::kLogicalAttribute8, *attributeId, packing);
  return writer.take();
}

}  // namespace quillmar::eip
