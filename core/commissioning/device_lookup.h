// Looking for a device at an address by unicast ListIdentity, once a second for a while: a
// device that was just given an address, or just reset, takes a moment to answer there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "eip/device_identity.h"

namespace quillmar {

class AccessLibrary;

// The record of the device that answered at `address` (ListIdentity to `discovery_port`),
// asked once a second for `seconds`; nullptr when it stayed silent or `stop` said to end.
std::unique_ptr<DeviceIdentity> LookForDevice(AccessLibrary& library, std::u16string_view address,
                                              std::uint16_t discovery_port, int seconds,
                                              const std::function<bool()>& stop = {});

}  // namespace quillmar
