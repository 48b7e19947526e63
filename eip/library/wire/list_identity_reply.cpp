// Decoding of ListIdentity reply datagrams.
#include "eip/library/wire/list_identity_reply.h"

#include "bytes/byte_reader.h"
#include "eip/library/wire/common_packet_format.h"
#include "eip/library/wire/encapsulation_header.h"

namespace quillmar::eip {

std::optional<ListIdentityReply> ListIdentityReply::decode(std::span<const std::uint8_t> datagram) {
  auto packet = EncapsulationPacket::decode(datagram);
  if (!packet || packet->header.command != static_cast<std::uint16_t>(EncapsulationCommand::kListIdentity)) {
    return std::nullopt;
  }
  ByteReader reader(packet->data);
  auto items = CommonPacketFormat::decode(reader);
  if (!items) return std::nullopt;
  ListIdentityReply reply;
  for (const CpfItem& item : items->items) {
    if (item.typeId != static_cast<std::uint16_t>(CpfItemType::kListIdentity)) continue;
    auto identity = IdentityItem::decode(item.data);
    if (!identity) return std::nullopt;
    reply.items.push_back(std::move(*identity));
  }
  return reply;
}

std::optional<std::vector<std::uint8_t>> ListIdentityReply::encode(const EncapsulationHeader& request) const {
  CommonPacketFormat cpf;
  for (const IdentityItem& identity : items) {
    ByteWriter itemBytes;
    if (!identity.encode(itemBytes)) return std::nullopt;
    cpf.items.push_back({static_cast<std::uint16_t>(CpfItemType::kListIdentity), itemBytes.take()});
  }
  ByteWriter data;
  if (!cpf.encode(data)) return std::nullopt;
  EncapsulationHeader header = request;
  header.command = static_cast<std::uint16_t>(EncapsulationCommand::kListIdentity);
  return EncapsulationPacket::encode(header, data.data());
}

}  // namespace quillmar::eip
