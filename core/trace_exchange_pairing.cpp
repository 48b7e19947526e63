// Pairing traced requests and replies as the packets come, one at a time.
#include "core/trace_exchange_pairing.h"

#include <algorithm>
#include <cstdio>

#include "eip/library/codes/cip_codes.h"

namespace quillmar {

namespace {

constexpr std::size_t kHeaderSize = 24;

}  // namespace

std::string FormatTraceDuration(std::int64_t microseconds) {
  char text[32];
  if (microseconds < 1'000'000 && microseconds > -1'000'000) {
    std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(microseconds) / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(microseconds) / 1e6);
  }
  return text;
}

bool TraceExchangePairing::Answers(const OpenRequest& request, const TracedPacket& packet,
                                   const DecodedTrace& decoded) {
  if (request.udp != packet.udp || request.local_port != packet.local_port ||
      request.command != decoded.command_code || request.sender_context != decoded.sender_context)
    return false;
  if (!packet.udp && (request.peer_address != packet.peer_address || request.peer_port != packet.peer_port))
    return false;
  const bool opens_session =
      decoded.command_code == static_cast<std::uint16_t>(cip::EncapsulationCommand::kRegisterSession);
  return opens_session || request.session == decoded.session;
}

TraceExchange TraceExchangePairing::Add(const TracedPacket& packet, const DecodedTrace& decoded) {
  TraceExchange exchange;
  if (previous_time_) exchange.since_previous_microseconds = packet.time_microseconds - *previous_time_;
  previous_time_ = packet.time_microseconds;
  if (packet.bytes.size() < kHeaderSize) return exchange;  // not even a header: nothing to pair
  if (packet.sent) {
    if (open_.size() == kOpenRequests) open_.pop_front();
    open_.push_back({packet.number, packet.time_microseconds, packet.udp, packet.local_port,
                     packet.peer_address, packet.peer_port, decoded.command_code, decoded.session,
                     decoded.sender_context});
    return exchange;
  }
  const auto request = std::find_if(open_.begin(), open_.end(),
                                    [&](const OpenRequest& open) { return Answers(open, packet, decoded); });
  if (request == open_.end()) return exchange;
  exchange.request_number = request->number;
  exchange.response_microseconds = packet.time_microseconds - request->time_microseconds;
  // A search is answered by every device that hears it; a TCP request by one reply.
  if (!packet.udp) open_.erase(request);
  return exchange;
}

void TraceExchangePairing::Clear() {
  open_.clear();
  previous_time_.reset();
}

}  // namespace quillmar
