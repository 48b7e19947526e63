// The readings of one device's health view: the newest, with the counters that grew since the one before
// marked.
#pragma once

#include <cstddef>
#include <vector>

#include "core/commissioning/device_health.h"

namespace quillmar {

class HealthReadings {
 public:
  // Takes a new reading and marks its counters that grew since the previous one; the first
  // reading of a device marks none. A counter that could not be read this time is not marked,
  // and it does not hide growth at the next reading that has it.
  const std::vector<HealthValue>& Take(std::vector<HealthValue> now);
  const std::vector<HealthValue>& latest() const { return latest_; }
  std::size_t count() const { return count_; }
  std::size_t grown() const;

 private:
  std::vector<HealthValue> latest_;
  // Each counter's last number read, kept across readings where it could not be read.
  std::vector<HealthValue> known_;
  std::size_t count_ = 0;
};

}  // namespace quillmar
