// The EDS folder's file for a device, found by the vendor, product code and revision its Identity object
// gives.
#pragma once

#include <memory>

#include "core/eds_library.h"
#include "eip/device_operations.h"

namespace quillmar::cli {

// Only when the EDS folder holds any file does the device's identity get read: a command
// line without EDS files sends no request besides its own. Null when none matches or the
// device does not say. `library`: the EDS folder as read once for the command.
// `timeout_seconds` bounds each of the three reads.
std::shared_ptr<const EdsMeanings> MatchingEds(DeviceOperations& device, const EdsLibrary& library,
                                               std::uint32_t timeout_seconds);

}  // namespace quillmar::cli
