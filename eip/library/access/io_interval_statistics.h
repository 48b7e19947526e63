// Arrival intervals of one I/O connection's packets against its RPI: mean, min, max and the 99th percentile
// deviation.
#pragma once

#include <cstdint>
#include <vector>

namespace quillmar::eip {

// Deviations are kept in a histogram of 10 us bins up to 1 s (beyond that they share the
// last bin), so the percentile costs constant memory however long the connection runs.
class IoIntervalStatistics {
 public:
  explicit IoIntervalStatistics(std::uint32_t expectedMicroseconds = 0);

  void setExpected(std::uint32_t expectedMicroseconds) { expected_ = expectedMicroseconds; }
  void add(std::int64_t intervalMicroseconds);

  std::uint64_t count() const { return count_; }
  double meanMilliseconds() const;
  double minMilliseconds() const;
  double maxMilliseconds() const;
  // The smallest deviation that 99 % of the intervals stay within (a bin's upper edge).
  double deviationP99Milliseconds() const;

 private:
  static constexpr std::int64_t kBinMicroseconds = 10;
  static constexpr std::size_t kBins = 100000;

  std::uint32_t expected_;
  std::uint64_t count_ = 0;
  double sumMicroseconds_ = 0;
  std::int64_t min_ = 0;
  std::int64_t max_ = 0;
  std::vector<std::uint32_t> bins_;
};

}  // namespace quillmar::eip
