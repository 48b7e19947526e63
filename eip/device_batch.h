// One session with a device for a run of device operations (a read cycle), where wanted and offered.
#pragma once

#include "eip/device_identity.h"

namespace quillmar {

// While it lives, the calling thread's operations on the device share one connection and
// session instead of opening one each; its end unregisters and closes. Does nothing when
// not wanted or when the loaded library offers no batches, so the operations then behave
// exactly as without it. The address and port are copied at the start; the record's owner
// library must stay loaded until the batch ends.
class DeviceBatch {
 public:
  DeviceBatch(const DeviceIdentity& device, bool wanted);
  ~DeviceBatch();
  DeviceBatch(const DeviceBatch&) = delete;
  DeviceBatch& operator=(const DeviceBatch&) = delete;

  bool active() const { return library_ != nullptr; }

 private:
  AccessLibrary* library_ = nullptr;  // set only while a batch is open
  DeviceIdentity device_;
};

}  // namespace quillmar
