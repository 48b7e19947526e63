// The names of the DHCP message types.
#include "dhcp/dhcp_codes.h"

#include <array>
#include <utility>

namespace quillmar::dhcp {

std::string MessageTypeName(std::uint8_t type) {
  static constexpr std::array<std::pair<MessageType, const char*>, 8> kNames = {{
      {MessageType::kDiscover, "DISCOVER"},
      {MessageType::kOffer, "OFFER"},
      {MessageType::kRequest, "REQUEST"},
      {MessageType::kDecline, "DECLINE"},
      {MessageType::kAck, "ACK"},
      {MessageType::kNak, "NAK"},
      {MessageType::kRelease, "RELEASE"},
      {MessageType::kInform, "INFORM"},
  }};
  for (const auto& [code, name] : kNames) {
    if (static_cast<std::uint8_t>(code) == type) return name;
  }
  return "type " + std::to_string(type);
}

}  // namespace quillmar::dhcp
