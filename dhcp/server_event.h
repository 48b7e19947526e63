// One line of what the server saw or did: a request that came in, or the answer it sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "dhcp/address_assignment.h"

namespace quillmar::dhcp {

struct ServerEvent {
  enum class Kind { kRequest, kAnswer, kUnreadable };
  Kind kind = Kind::kRequest;
  std::chrono::system_clock::time_point time;
  MacAddress mac{};
  bool dhcp = false;          // false: plain BOOTP
  std::string message;        // "DISCOVER", "OFFER", ..., "BOOTREQUEST", "BOOTREPLY"
  std::string vendor_class;   // as the client sent it
  std::string host_name;      // as the client sent it
  std::uint32_t address = 0;  // a request: the address asked for (or held); an answer: the one given
  std::uint32_t peer = 0;     // where the datagram came from or went to
  // A request: why it is not answered (empty when it is); unreadable: why it was refused.
  std::string note;
};

}  // namespace quillmar::dhcp
