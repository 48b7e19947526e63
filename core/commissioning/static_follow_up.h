// What follows once the BOOTP/DHCP server gave a device its address: look for it there, switch
// its BOOTP/DHCP request off, and read the address it now keeps; each step reported as it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quillmar {

class AccessLibrary;

struct FollowUpStep {
  enum class Kind { kFound, kNotFound, kStatic, kReadBack };
  Kind kind = Kind::kFound;
  bool ok = false;
  std::string address;  // where the device was looked for, or the address it read back
  std::string note;     // the product that answered, or what the device answered
};

struct FollowUpSetup {
  std::uint16_t discovery_port = 44818;
  int lookup_seconds = 15;            // asked once a second for this long
  std::uint32_t timeout_seconds = 5;  // of each service sent to the device
};

// "found", "not found", "static", "read back": the step's name in rows and JSON.
const char* FollowUpStepName(FollowUpStep::Kind kind);

// Looks for the device at `address` (dotted) and, when it answers, sets its configuration
// control to static (see SwitchToStaticConfiguration) and reads the address back. `step` is
// called after each step; true when the device answered there and keeps its address now.
bool FollowUpAssignedDevice(AccessLibrary& library, const std::string& address, const FollowUpSetup& setup,
                            const std::function<void(const FollowUpStep&)>& step,
                            const std::function<bool()>& stop = {});

}  // namespace quillmar
