// The class 1 I/O datagram on UDP 2222: sequenced address item, connected data item, run/idle header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillmar::eip {

// The UDP port of class 0/1 I/O unless the Forward Open names another in a socket address item.
inline constexpr std::uint16_t kIoUdpPort = 2222;

// One I/O datagram: the connection id and 32-bit encapsulation sequence number of the
// sequenced address item, then the connected data: the 16-bit CIP sequence count and the
// payload (for a run/idle format the 32-bit header comes first within it).
struct IoPacket {
  std::uint32_t connectionId = 0;
  std::uint32_t encapsulationSequence = 0;
  std::uint16_t cipSequence = 0;
  std::vector<std::uint8_t> payload;

  std::optional<std::vector<std::uint8_t>> encode() const;
  // Exactly the two items in either order is what we take; other items are ignored, a
  // missing one, a sequenced address of another length or bytes past the items fail.
  static std::optional<IoPacket> decode(std::span<const std::uint8_t> datagram);
};

// The 32-bit run/idle header of an O->T real-time format: bit 0 set is Run.
inline constexpr std::uint32_t kRunBit = 0x00000001;

std::vector<std::uint8_t> withRunIdleHeader(bool run, std::span<const std::uint8_t> data);

struct RunIdleData {
  bool run = false;
  std::span<const std::uint8_t> data;
};
// nullopt when the payload is shorter than the header.
std::optional<RunIdleData> splitRunIdleHeader(std::span<const std::uint8_t> payload);

}  // namespace quillmar::eip
