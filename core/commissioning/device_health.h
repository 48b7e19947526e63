// What a device's standard objects say about its state: Identity status, Connection Manager
// counters, Ethernet Link speed, duplex and counters, the encapsulation inactivity time-out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/commissioning/service_answer.h"

namespace quillmar {

struct HealthValue {
  std::string group;  // "Identity", "Connection Manager", "Ethernet Link", "TCP/IP"
  std::string name;
  std::optional<std::uint64_t> number;  // counters: what growth is measured on
  std::string text;                     // the value as shown, or why it could not be read
  bool counter = false;
  bool grew = false;  // a counter higher than at the previous reading
};

// Reads every value once; what a device does not answer is shown with its reason.
std::vector<HealthValue> ReadDeviceHealth(const ServiceSender& send);

// Marks the counters of `now` that grew since `before` (matched by group and name).
void MarkGrowth(std::vector<HealthValue>& now, const std::vector<HealthValue>& before);

// The Identity status word's meaning: "owned, configured, minor recoverable fault, extended
// status 3 (no I/O connections established)".
std::string IdentityStatusText(std::uint16_t status);

}  // namespace quillmar
