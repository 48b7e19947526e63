// Numbers traced packets, times them against the one before, and pairs each reply with its request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "core/trace_decoding.h"
#include "core/traced_packet.h"

namespace quillmar {

// "0.812 ms" under a second, "1.204 s" from there.
std::string FormatTraceDuration(std::int64_t microseconds);

struct TraceExchange {
  std::int64_t since_previous_microseconds = 0;       // 0 for the first packet
  std::optional<std::uint64_t> request_number;        // on a reply: its request's packet number
  std::optional<std::int64_t> response_microseconds;  // on a reply: the time since its request
};

// A reply belongs to the oldest open request that went the same way (connection for TCP, local
// port for UDP, whose request may go to a broadcast address), with the same encapsulation
// command, session and sender context: so equal contexts pair in order. A session is opened
// by RegisterSession, whose request has no session yet. Several answers to one UDP search all
// pair with it. At most kOpenRequests requests wait for their reply; the oldest goes first.
class TraceExchangePairing {
 public:
  static constexpr std::size_t kOpenRequests = 512;

  TraceExchange Add(const TracedPacket& packet, const DecodedTrace& decoded);
  void Clear();

 private:
  struct OpenRequest {
    std::uint64_t number = 0;
    std::int64_t time_microseconds = 0;
    bool udp = false;
    std::uint16_t local_port = 0;
    std::uint32_t peer_address = 0;
    std::uint16_t peer_port = 0;
    std::uint16_t command = 0;
    std::uint32_t session = 0;
    std::uint64_t sender_context = 0;
  };
  static bool Answers(const OpenRequest& request, const TracedPacket& packet, const DecodedTrace& decoded);

  std::deque<OpenRequest> open_;
  std::optional<std::int64_t> previous_time_;
};

}  // namespace quillmar
