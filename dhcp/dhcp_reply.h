// The server's answer to one request: what it holds, where it goes, and its bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "dhcp/dhcp_codes.h"
#include "dhcp/dhcp_request.h"

namespace quillmar::dhcp {

struct DhcpReply {
  // none: a BOOTREPLY to a plain BOOTP request; else OFFER, ACK or NAK.
  std::optional<std::uint8_t> message_type;
  std::uint32_t transaction = 0;
  std::uint16_t flags = 0;
  std::uint32_t client_address = 0;  // ciaddr echoed in an ACK to a client that holds it
  std::uint32_t your_address = 0;    // yiaddr: the address given, 0 in a NAK
  std::uint32_t relay_address = 0;
  MacAddress mac{};
  bool with_options = true;  // a BOOTP client that sent no magic cookie gets an empty vendor area
  std::uint32_t server_identifier = 0;
  std::uint32_t lease_seconds = 0;
  std::uint32_t subnet_mask = 0;
  std::optional<std::uint32_t> router;
  std::optional<std::uint32_t> dns;

  bool is_nak() const { return message_type == static_cast<std::uint8_t>(MessageType::kNak); }
};

// Where the reply is sent: to the relay's server port, to the address the client already holds,
// or else broadcast on the interface (a device without an address cannot take a unicast that
// no ARP entry leads to).
struct ReplyDestination {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};
ReplyDestination DestinationOf(const DhcpReply& reply);

// At least 300 bytes, as BOOTP relays and clients expect.
std::vector<std::uint8_t> EncodeDhcpReply(const DhcpReply& reply);

}  // namespace quillmar::dhcp
