// The remembered close behaviour of adapters, bounded in size and age.
#include "eip/library/access/peer_close_habits.h"

namespace quillmar::eip {

PeerCloseHabits& PeerCloseHabits::shared() {
  static PeerCloseHabits habits;
  return habits;
}

bool PeerCloseHabits::shouldWaitForClose(std::uint32_t address, std::uint16_t port,
                                         Clock::time_point now) const {
  // Nothing known, or known too long ago: wait, as for an adapter that closes.
  return habits_.recall(address, port, now).value_or(true);
}

void PeerCloseHabits::remember(std::uint32_t address, std::uint16_t port, bool closes,
                               Clock::time_point now) {
  habits_.remember(address, port, closes, now);
}

}  // namespace quillmar::eip
