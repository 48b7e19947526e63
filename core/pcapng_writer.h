// Traced packets as a pcapng capture: each encapsulation packet a frame of its own, with IPv4
// and TCP or UDP headers made up around it so that protocol analysers decode it.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <tuple>
#include <vector>

#include "core/traced_packet.h"

namespace quillmar {

// The capture has one section and one interface of raw IPv4 frames with microsecond time
// stamps. A TCP connection (its two ends) gets sequence and acknowledgement numbers that
// continue from packet to packet in each direction, as they did on the wire; the
// encapsulation bytes are the segment's payload.
class PcapngWriter {
 public:
  // Writes the section header and the interface description.
  explicit PcapngWriter(std::ostream& out);

  void Write(const TracedPacket& packet);
  bool ok() const { return static_cast<bool>(out_); }

  // The frame of the packet (IPv4 header onward) as Write would write it next; advances the
  // connection's sequence numbers.
  std::vector<std::uint8_t> NextFrame(const TracedPacket& packet);

 private:
  using ConnectionKey = std::tuple<std::uint32_t, std::uint16_t, std::uint32_t, std::uint16_t>;
  struct Sequences {
    std::uint32_t local_next = 0;
    std::uint32_t peer_next = 0;
  };

  std::ostream& out_;
  std::map<ConnectionKey, Sequences> connections_;
  std::uint16_t ip_identification_ = 1;
};

}  // namespace quillmar
