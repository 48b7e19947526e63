// Opening, reusing and closing the polling worker's batch across cycles.
#include "core/cross_cycle_batch.h"

namespace quillmar {

bool CrossCycleBatch::Use(const DeviceIdentity& device, std::chrono::steady_clock::time_point now) {
  const bool same_device =
      batch_ && owner_ == device.owner() && port_ == device.port && address_ == device.address;
  if (!same_device || now - last_use_ >= kIdleTime) Close();
  if (!batch_) {
    auto batch = std::make_unique<DeviceBatch>(device, true);
    if (!batch->active()) return false;
    batch_ = std::move(batch);
    address_ = device.address;
    port_ = device.port;
    owner_ = device.owner();
  }
  last_use_ = now;
  return true;
}

void CrossCycleBatch::Close() {
  batch_.reset();
  owner_ = nullptr;
}

}  // namespace quillmar
