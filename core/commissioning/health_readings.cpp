// Marking the counters of a health reading that grew since the previous one.
#include "core/commissioning/health_readings.h"

#include <algorithm>

namespace quillmar {

const std::vector<HealthValue>& HealthReadings::Take(std::vector<HealthValue> now) {
  MarkGrowth(now, known_);
  for (const HealthValue& value : now) {
    if (!value.counter || !value.number) continue;
    const auto same = std::find_if(known_.begin(), known_.end(), [&](const HealthValue& earlier) {
      return earlier.group == value.group && earlier.name == value.name;
    });
    if (same == known_.end())
      known_.push_back(value);
    else
      *same = value;
  }
  latest_ = std::move(now);
  ++count_;
  return latest_;
}

std::size_t HealthReadings::grown() const {
  return static_cast<std::size_t>(
      std::count_if(latest_.begin(), latest_.end(), [](const HealthValue& value) { return value.grew; }));
}

}  // namespace quillmar
