// The remembered refusals of the Multiple Service Packet, bounded in size and age.
#include "eip/library/multiple_service_refusals.h"

#include <algorithm>

namespace quillmar::eip {

MultipleServiceRefusals& MultipleServiceRefusals::shared() {
  static MultipleServiceRefusals refusals;
  return refusals;
}

bool MultipleServiceRefusals::refuses(std::uint32_t address, std::uint16_t port,
                                      Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  const auto found = refusals_.find(keyOf(address, port));
  return found != refusals_.end() && now - found->second < kRelearnAfter;
}

void MultipleServiceRefusals::rememberRefusal(std::uint32_t address, std::uint16_t port,
                                              Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const std::uint64_t key = keyOf(address, port);
  if (refusals_.size() >= kCapacity && !refusals_.contains(key)) {
    refusals_.erase(std::min_element(refusals_.begin(), refusals_.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; }));
  }
  refusals_[key] = now;
}

std::size_t MultipleServiceRefusals::size() const {
  std::lock_guard lock(mutex_);
  return refusals_.size();
}

}  // namespace quillmar::eip
