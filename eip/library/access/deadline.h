// A point in time after which a network wait gives up; turns it into poll() time-outs.
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>

namespace quillmar::eip {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Deadline(std::uint64_t milliseconds) {
    // Far-away deadlines are clamped rather than overflowing the clock.
    constexpr std::uint64_t kLongest = 1000ull * 60 * 60 * 24 * 365;
    end_ = Clock::now() + std::chrono::milliseconds(std::min(milliseconds, kLongest));
  }

  // Milliseconds left for poll(), rounded up so that a wait never ends early; 0 once expired.
  int pollMilliseconds() const {
    const auto left = end_ - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, INT_MAX));
  }
  bool expired() const { return Clock::now() >= end_; }

 private:
  Clock::time_point end_;
};

}  // namespace quillmar::eip
