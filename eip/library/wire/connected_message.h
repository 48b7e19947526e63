// The items of a connected explicit message in SendUnitData: connected address and connected data with its
// sequence count.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "eip/library/wire/common_packet_format.h"

namespace quillmar::eip {

inline constexpr auto kConnectedAddressItem = static_cast<std::uint16_t>(CpfItemType::kConnectedAddress);
inline constexpr auto kConnectedDataItem = static_cast<std::uint16_t>(CpfItemType::kConnectedData);

// One message on a class 3 connection: the id the receiver knows the connection by, the
// 16-bit sequence count that pairs an answer with its request, and the Message Router
// request or response.
struct ConnectedMessage {
  std::uint32_t connectionId = 0;
  std::uint16_t sequenceCount = 0;
  std::vector<std::uint8_t> body;

  CommonPacketFormat items() const;
  // nullopt unless the items are one connected address item of 4 bytes followed by one
  // connected data item of at least the 2-byte sequence count.
  static std::optional<ConnectedMessage> fromItems(const CommonPacketFormat& items);
};

}  // namespace quillmar::eip
