// The remembered close behaviour of adapters, bounded in size and age.
#include "eip/library/peer_close_habits.h"

#include <algorithm>

namespace quillmar::eip {

PeerCloseHabits& PeerCloseHabits::shared() {
  static PeerCloseHabits habits;
  return habits;
}

bool PeerCloseHabits::shouldWaitForClose(std::uint32_t address, std::uint16_t port,
                                         Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  const auto found = habits_.find(keyOf(address, port));
  if (found == habits_.end()) return true;
  return found->second.closes || now - found->second.learnt >= kRelearnAfter;
}

void PeerCloseHabits::remember(std::uint32_t address, std::uint16_t port, bool closes,
                               Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const std::uint64_t key = keyOf(address, port);
  if (habits_.size() >= kCapacity && !habits_.contains(key)) {
    const auto oldest = std::min_element(habits_.begin(), habits_.end(), [](const auto& a, const auto& b) {
      return a.second.learnt < b.second.learnt;
    });
    habits_.erase(oldest);
  }
  habits_[key] = Habit{closes, now};
}

std::size_t PeerCloseHabits::size() const {
  std::lock_guard lock(mutex_);
  return habits_.size();
}

}  // namespace quillmar::eip
