// What the library remembers between calls: which adapters refuse the Multiple Service Packet.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "eip/library/access/peer_memory.h"

namespace quillmar::eip {

// An adapter that answers the packet with "Service not supported" (or with no Message Router
// object, or wrongly) would cost a wasted round trip at the start of every combined read, so
// the refusal is remembered per address and port, and its reads go out one by one. As with
// the close habits, an entry is learnt afresh once it is kRelearnAfter old (new firmware, or
// another device behind the same address), and the table is bounded. Thread-safe.
class MultipleServiceRefusals {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kRelearnAfter = std::chrono::minutes(10);
  static constexpr std::size_t kCapacity = 1024;

  // The one instance that the exported functions use.
  static MultipleServiceRefusals& shared();

  bool refuses(std::uint32_t address, std::uint16_t port, Clock::time_point now) const;
  void rememberRefusal(std::uint32_t address, std::uint16_t port, Clock::time_point now);
  std::size_t size() const { return refusals_.size(); }

 private:
  PeerMemory<bool> refusals_{kRelearnAfter, kCapacity};  // true for each adapter that refused
};

}  // namespace quillmar::eip
