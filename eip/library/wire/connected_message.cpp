// Building and reading the two items of a connected explicit message.
#include "eip/library/wire/connected_message.h"

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"

namespace quillmar::eip {

CommonPacketFormat ConnectedMessage::items() const {
  ByteWriter address;
  address.u32le(connectionId);
  ByteWriter data;
  data.u16le(sequenceCount);
  data.bytes(body);
  CommonPacketFormat packet;
  packet.items.push_back({kConnectedAddressItem, address.take()});
  packet.items.push_back({kConnectedDataItem, data.take()});
  return packet;
}

std::optional<ConnectedMessage> ConnectedMessage::fromItems(const CommonPacketFormat& items) {
  if (items.items.size() != 2) return std::nullopt;
  const CpfItem& address = items.items[0];
  const CpfItem& data = items.items[1];
  if (address.typeId != kConnectedAddressItem || address.data.size() != 4) return std::nullopt;
  if (data.typeId != kConnectedDataItem || data.data.size() < 2) return std::nullopt;
  ConnectedMessage message;
  ByteReader addressReader(address.data);
  message.connectionId = addressReader.u32le();
  ByteReader dataReader(data.data);
  message.sequenceCount = dataReader.u16le();
  auto body = dataReader.rest();
  message.body.assign(body.begin(), body.end());
  return message;
}

}  // namespace quillmar::eip
