// Encoding the server's BOOTREPLY, OFFER, ACK and NAK through the byte writer.
#include "dhcp/dhcp_reply.h"

#include "bytes/byte_writer.h"
#include "dhcp/dhcp_codes.h"

namespace quillmar::dhcp {
namespace {

void AddressOption(ByteWriter& writer, Option code, std::uint32_t address) {
  writer.u8(static_cast<std::uint8_t>(code));
  writer.u8(4);
  writer.u32be(address);
}

}  // namespace

ReplyDestination DestinationOf(const DhcpReply& reply) {
  if (reply.relay_address != 0) return {reply.relay_address, kServerPort};
  if (!reply.is_nak() && reply.client_address != 0) return {reply.client_address, kClientPort};
  return {0xFFFFFFFF, kClientPort};
}

std::vector<std::uint8_t> EncodeDhcpReply(const DhcpReply& reply) {
  ByteWriter writer;
  writer.u8(kBootReply);
  writer.u8(kHardwareEthernet);
  writer.u8(kEthernetAddressLength);
  writer.u8(0);  // hops
  writer.u32be(reply.transaction);
  writer.u16be(0);  // secs
  writer.u16be(reply.flags);
  writer.u32be(reply.client_address);
  writer.u32be(reply.your_address);
  writer.u32be(0);  // siaddr: no next server, nothing is booted from us
  writer.u32be(reply.relay_address);
  writer.bytes(reply.mac);
  writer.zeros(kHardwareAddressField - reply.mac.size());
  writer.zeros(kServerNameField + kBootFileField);
  if (reply.with_options) {
    writer.u32be(kMagicCookie);
    if (reply.message_type) {
      writer.u8(static_cast<std::uint8_t>(Option::kMessageType));
      writer.u8(1);
      writer.u8(*reply.message_type);
      AddressOption(writer, Option::kServerIdentifier, reply.server_identifier);
    }
    if (!reply.is_nak()) {
      if (reply.message_type) {
        writer.u8(static_cast<std::uint8_t>(Option::kLeaseTime));
        writer.u8(4);
        writer.u32be(reply.lease_seconds);
      }
      AddressOption(writer, Option::kSubnetMask, reply.subnet_mask);
      if (reply.router) AddressOption(writer, Option::kRouter, *reply.router);
      if (reply.dns) AddressOption(writer, Option::kDomainNameServer, *reply.dns);
    }
    writer.u8(static_cast<std::uint8_t>(Option::kEnd));
  }
  if (writer.size() < kMinimumMessageLength) writer.zeros(kMinimumMessageLength - writer.size());
  return writer.take();
}

}  // namespace quillmar::dhcp
