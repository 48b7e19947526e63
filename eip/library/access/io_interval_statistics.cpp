// Interval figures of an I/O connection.
#include "eip/library/access/io_interval_statistics.h"

#include <algorithm>
#include <cstdlib>

namespace quillmar::eip {

IoIntervalStatistics::IoIntervalStatistics(std::uint32_t expectedMicroseconds)
    : expected_(expectedMicroseconds), bins_(kBins, 0) {}

void IoIntervalStatistics::add(std::int64_t intervalMicroseconds) {
  if (count_ == 0) {
    min_ = max_ = intervalMicroseconds;
  } else {
    min_ = std::min(min_, intervalMicroseconds);
    max_ = std::max(max_, intervalMicroseconds);
  }
  ++count_;
  sumMicroseconds_ += static_cast<double>(intervalMicroseconds);
  const std::int64_t deviation = std::llabs(intervalMicroseconds - static_cast<std::int64_t>(expected_));
  const auto bin = std::min<std::size_t>(static_cast<std::size_t>(deviation / kBinMicroseconds), kBins - 1);
  ++bins_[bin];
}

double IoIntervalStatistics::meanMilliseconds() const {
  return count_ == 0 ? 0.0 : sumMicroseconds_ / static_cast<double>(count_) / 1000.0;
}
double IoIntervalStatistics::minMilliseconds() const {
  return static_cast<double>(min_) / 1000.0;
}
double IoIntervalStatistics::maxMilliseconds() const {
  return static_cast<double>(max_) / 1000.0;
}

double IoIntervalStatistics::deviationP99Milliseconds() const {
  if (count_ == 0) return 0.0;
  const std::uint64_t wanted = (count_ * 99 + 99) / 100;  // rounded up: at least 99 %
  std::uint64_t seen = 0;
  for (std::size_t bin = 0; bin < kBins; ++bin) {
    seen += bins_[bin];
    if (seen >= wanted)
      return static_cast<double>((static_cast<std::int64_t>(bin) + 1) * kBinMicroseconds) / 1000.0;
  }
  return static_cast<double>(kBins * kBinMicroseconds) / 1000.0;
}

}  // namespace quillmar::eip
