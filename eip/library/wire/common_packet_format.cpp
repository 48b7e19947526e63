// Encoding and decoding of common packet format item lists.
#include "eip/library/wire/common_packet_format.h"

#include <limits>

namespace quillmar::eip {

bool CommonPacketFormat::encode(ByteWriter& writer) const {
  constexpr auto kMax = std::numeric_limits<std::uint16_t>::max();
  if (items.size() > kMax) return false;
  writer.u16le(static_cast<std::uint16_t>(items.size()));
  for (const CpfItem& item : items) {
    if (item.data.size() > kMax) return false;
    writer.u16le(item.typeId);
    writer.u16le(static_cast<std::uint16_t>(item.data.size()));
    writer.bytes(item.data);
  }
  return true;
}

std::optional<CommonPacketFormat> CommonPacketFormat::decode(ByteReader& reader) {
  CommonPacketFormat packet;
  const std::uint16_t count = reader.u16le();
  for (std::uint16_t i = 0; i < count && reader.ok(); ++i) {
    CpfItem item;
    item.typeId = reader.u16le();
    const std::uint16_t length = reader.u16le();
    auto data = reader.bytes(length);
    if (!reader.ok()) break;
    item.data.assign(data.begin(), data.end());
    packet.items.push_back(std::move(item));
  }
  if (!reader.ok()) return std::nullopt;
  return packet;
}

const CpfItem* CommonPacketFormat::find(CpfItemType type) const {
  for (const CpfItem& item : items) {
    if (item.typeId == static_cast<std::uint16_t>(type)) return &item;
  }
  return nullptr;
}

}  // namespace quillmar::eip
