// What the library remembers between calls: whether an adapter closes its side after UnRegisterSession.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "eip/library/access/peer_memory.h"

namespace quillmar::eip {

// After UnRegisterSession the library waits briefly for the adapter to close first, so that
// the adapter and not this machine keeps the TIME_WAIT state of each of thousands of short
// connections. An adapter that never closes would make that wait a stall on every request,
// so the outcome is remembered per address and port: where the adapter did not close, the
// library closes at once. Every entry is learnt afresh once it is kRelearnAfter old, so an
// adapter that was merely slow once (or got new firmware) is not judged forever.
// Thread-safe: calls from several threads may share it.
class PeerCloseHabits {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kRelearnAfter = std::chrono::seconds(60);
  // Adapters remembered at most; beyond it the entry learnt longest ago is forgotten.
  static constexpr std::size_t kCapacity = 1024;

  // The one instance that the exported functions use.
  static PeerCloseHabits& shared();

  // False only for an adapter that did not close the last time, less than kRelearnAfter ago.
  bool shouldWaitForClose(std::uint32_t address, std::uint16_t port, Clock::time_point now) const;
  void remember(std::uint32_t address, std::uint16_t port, bool closes, Clock::time_point now);
  std::size_t size() const { return habits_.size(); }

 private:
  PeerMemory<bool> habits_{kRelearnAfter, kCapacity};  // whether each adapter closed first
};

}  // namespace quillmar::eip
