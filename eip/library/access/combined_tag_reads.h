// Tag reads of one controller carried together: one routed request holding one Multiple Service Packet of
// bare Read Tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "eip/library/access/eip_error.h"
#include "eip/library/access/fragmented_transfer.h"

namespace quillmar::eip {

// One tag read and what came of it.
struct CombinedTagRead {
  std::string tagName;
  std::uint16_t elementCount = 1;
  std::size_t answerLimit = 0;  // the most bytes the caller takes
  bool buildable = true;        // false: the name cannot be a tag; nothing is sent for it

  std::optional<std::uint8_t> status;  // nullopt when no readable answer came
  // Why no answer came at all (time-out, connection closed or not made), as the exchange that
  // carried the read failed; nullopt after an answer, also one that could not be read.
  std::optional<FailureKind> failure;
  std::uint32_t failureEncapsulationStatus = 0;
  std::vector<std::uint8_t> answer;  // the data of an answer with status 0
};

// Bytes of a packet request besides its Read Tags and their offsets: its service, path size,
// the Message Router's path (four bytes) and the service count.
inline constexpr std::size_t kTagPacketOverhead = 8;

// Reads the tags with `send`, which carries one request along the route to the target (an
// Unconnected Send to port 1, slot 0, or a connected message) and throws when no answer came.
// Consecutive reads are packed, as bare Read Tag requests, into one Multiple Service Packet
// to the target's Message Router (class 2, instance 1), each packet at most requestLimit
// bytes (the whole request, as the route carries it); more tags make more messages. A read
// whose answer did not fit the packet's reply ("Reply data too large" or "Partial transfer")
// is asked again alone, where it goes on in fragments. A target that refuses the packet is
// remembered (as for other combined reads) and its reads go one by one, now and in later
// calls; a packet that was not carried out (the route failed, another status) sends its
// reads one by one without remembering. Returns the number of request messages sent.
std::size_t readTagsCombined(const TagExchange& send, std::uint32_t address, std::uint16_t port,
                             std::span<CombinedTagRead> reads, std::size_t requestLimit);
// The same with the limit asked before each packet, as a connection opened by the first packet
// lets the next ones be larger.
std::size_t readTagsCombined(const TagExchange& send, std::uint32_t address, std::uint16_t port,
                             std::span<CombinedTagRead> reads,
                             const std::function<std::size_t()>& requestLimit);

}  // namespace quillmar::eip
