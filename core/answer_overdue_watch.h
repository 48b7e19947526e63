// Whether a read cycle has stood still too long: the rows from the entry it waits for on are
// then shown as waiting for a late answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace quillmar {

class AnswerOverdueWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // A row whose answer has not come this long after the previous row's is overdue.
  static constexpr std::chrono::milliseconds kOverdueAfter{1000};
  // How often the window looks.
  static constexpr std::chrono::milliseconds kLookEvery = kOverdueAfter / 4;

  // A cycle was queued at `now`; it may start later, behind a write.
  void Arm(Clock::time_point now) {
    next_entry_ = UINT32_MAX;
    moved_ = now;
  }
  // The worker's position in the cycle at `now`: the first entry not answered yet. Gives
  // that entry when the cycle has not moved on for kOverdueAfter.
  std::optional<std::uint32_t> Look(std::uint32_t position, Clock::time_point now) {
    if (position != next_entry_) {
      next_entry_ = position;
      moved_ = now;
      return std::nullopt;
    }
    if (now - moved_ >= kOverdueAfter) return position;
    return std::nullopt;
  }
  // When the cycle last moved on: how long an overdue answer has been awaited.
  Clock::time_point waiting_since() const { return moved_; }

 private:
  std::uint32_t next_entry_ = 0;
  Clock::time_point moved_;
};

}  // namespace quillmar
