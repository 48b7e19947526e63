// Tag reads of one controller carried together: one routed request holding one Multiple Service Packet of
// bare Read Tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "eip/library/access/combined_reads.h"

namespace quillmar::eip {

// One tag read and what came of it.
struct CombinedTagRead {
  std::string tagName;
  std::uint16_t elementCount = 1;
  std::size_t answerLimit = 0;  // the most bytes the caller takes
  bool buildable = true;        // false: the name cannot be a tag; nothing is sent for it

  std::optional<std::uint8_t> status;  // nullopt when no readable answer came
  std::vector<std::uint8_t> answer;    // the data of an answer with status 0
};

// Bytes a packet of tag reads takes in its message besides the Read Tags and their offsets:
// the Unconnected Send's request header (6), its priority, ticks and size (4), the route to
// port 1, slot 0 (4), a pad byte (1), and the packet's own service, path and count (8).
inline constexpr std::size_t kRoutedPacketOverhead = 6 + 4 + 4 + 1 + 8;

// Reads the tags over the slot's session. Consecutive reads are packed, as bare Read Tag
// requests, into one Multiple Service Packet to the target's Message Router (class 2,
// instance 1), and that packet goes as the one request of an Unconnected Send along the
// route, the whole message within messageLimit bytes; more tags make more messages. A read
// whose answer did not fit the packet's reply ("Reply data too large" or "Partial transfer")
// is asked again alone, where it goes on in fragments. A target that refuses the packet is
// remembered (as for other combined reads) and its reads go one by one, now and in later
// calls; a packet that was not carried out (the route failed, another status) sends its reads
// one by one without remembering. Returns the number of request messages sent.
std::size_t readTagsCombined(SessionSlot& slot, std::uint32_t address, std::uint16_t port,
                             std::span<CombinedTagRead> reads,
                             std::size_t messageLimit = kUnconnectedMessageLimit);

}  // namespace quillmar::eip
