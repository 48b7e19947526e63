// A BOOTP or DHCP request as a client sent it to the server port, decoded with every length checked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dhcp/address_assignment.h"

namespace quillmar::dhcp {

struct DhcpRequest {
  std::uint32_t transaction = 0;
  std::uint16_t flags = 0;
  std::uint32_t client_address = 0;  // ciaddr: the address the client already holds, or 0
  std::uint32_t relay_address = 0;   // giaddr: the relay agent that forwarded it, or 0
  MacAddress mac{};
  // The magic cookie opened the vendor area, so options follow (a BOOTP client may leave it out).
  bool has_cookie = false;
  // Option 53: the request is DHCP; none: a plain BOOTP request.
  std::optional<std::uint8_t> message_type;
  std::optional<std::uint32_t> requested_address;  // option 50
  std::optional<std::uint32_t> server_identifier;  // option 54
  std::string vendor_class;                        // option 60, as sent (may hold any byte)
  std::string host_name;                           // option 12, as sent
  std::vector<std::uint8_t> client_identifier;     // option 61
  std::vector<std::uint8_t> parameter_list;        // option 55

  bool is_dhcp() const { return message_type.has_value(); }
};

struct DhcpRequestDecoding {
  std::optional<DhcpRequest> request;
  std::string error;  // what was expected and what came, when the datagram was refused
};

// Only a BOOTREQUEST of Ethernet hardware is taken. Options run to the End option or to the
// end of the datagram; an option whose length runs past the datagram refuses the whole request.
// XXX: options carried in the sname and file fields (option 52) are not read; devices that
// commission by BOOTP or DHCP do not use them.
DhcpRequestDecoding DecodeDhcpRequest(std::span<const std::uint8_t> datagram);

}  // namespace quillmar::dhcp
