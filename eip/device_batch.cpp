// Beginning and ending a device's batch around a run of operations.
#include "eip/device_batch.h"

#include "eip/access_library.h"

namespace quillmar {

DeviceBatch::DeviceBatch(const DeviceIdentity& device, bool wanted) : device_(nullptr) {
  AccessLibrary* library = device.owner();
  if (!wanted || library == nullptr || !library->OffersBatches()) return;
  device_.address = device.address;
  device_.port = device.port;
  if (library->BeginBatch(device_)) library_ = library;
}

DeviceBatch::~DeviceBatch() {
  if (library_ != nullptr) library_->EndBatch(device_);
}

}  // namespace quillmar
