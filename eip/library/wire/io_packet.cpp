// Encoding and decoding of class 1 I/O datagrams and their run/idle header.
#include "eip/library/wire/io_packet.h"

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "eip/library/wire/common_packet_format.h"

namespace quillmar::eip {

std::optional<std::vector<std::uint8_t>> IoPacket::encode() const {
  ByteWriter address;
  address.u32le(connectionId);
  address.u32le(encapsulationSequence);
  ByteWriter data;
  data.u16le(cipSequence);
  data.bytes(payload);
  CommonPacketFormat items;
  items.items.push_back({static_cast<std::uint16_t>(CpfItemType::kSequencedAddress), address.take()});
  items.items.push_back({static_cast<std::uint16_t>(CpfItemType::kConnectedData), data.take()});
  ByteWriter writer;
  if (!items.encode(writer)) return std::nullopt;
  return writer.take();
}

std::optional<IoPacket> IoPacket::decode(std::span<const std::uint8_t> datagram) {
  ByteReader reader(datagram);
  const auto items = CommonPacketFormat::decode(reader);
  if (!items || !reader.atEnd()) return std::nullopt;
  const CpfItem* address = nullptr;
  const CpfItem* data = nullptr;
  for (const CpfItem& item : items->items) {
    if (item.typeId == static_cast<std::uint16_t>(CpfItemType::kSequencedAddress) && !address)
      address = &item;
    if (item.typeId == static_cast<std::uint16_t>(CpfItemType::kConnectedData) && !data) data = &item;
  }
  if (!address || !data || address->data.size() != 8) return std::nullopt;
  IoPacket packet;
  ByteReader addressReader(address->data);
  packet.connectionId = addressReader.u32le();
  packet.encapsulationSequence = addressReader.u32le();
  ByteReader dataReader(data->data);
  packet.cipSequence = dataReader.u16le();
  const auto payload = dataReader.rest();
  if (!addressReader.ok() || !dataReader.ok()) return std::nullopt;
  packet.payload.assign(payload.begin(), payload.end());
  return packet;
}

std::vector<std::uint8_t> withRunIdleHeader(bool run, std::span<const std::uint8_t> data) {
  ByteWriter writer;
  writer.u32le(run ? kRunBit : 0);
  writer.bytes(data);
  return writer.take();
}

std::optional<RunIdleData> splitRunIdleHeader(std::span<const std::uint8_t> payload) {
  ByteReader reader(payload);
  const std::uint32_t header = reader.u32le();
  if (!reader.ok()) return std::nullopt;
  return RunIdleData{.run = (header & kRunBit) != 0, .data = reader.rest()};
}

}  // namespace quillmar::eip
