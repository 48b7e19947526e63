// One commissioning service sent to a device and what came back, and the sender that carries it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "eip/device_outcome.h"

namespace quillmar {

class AccessLibrary;
class DeviceIdentity;

struct ServiceAnswer {
  bool ok = false;
  DeviceOutcome outcome;
  std::vector<std::uint8_t> data;

  // The device refused with this general status (none: it answered, or no answer came).
  std::optional<std::uint8_t> refusal() const {
    if (outcome.kind != DeviceOutcome::Kind::kCipStatus) return std::nullopt;
    return outcome.general_status;
  }
};

struct ServiceCall {
  std::uint8_t service = 0;
  std::uint16_t class_id = 0;
  std::uint16_t instance = 0;
  std::optional<std::uint16_t> attribute;
  std::vector<std::uint8_t> data;
};

// Sends one service; tests give a sender of their own, the program the access library's.
using ServiceSender = std::function<ServiceAnswer(const ServiceCall& call)>;

// The access library's generic service call to `device` (which must outlive the sender).
ServiceSender LibrarySender(AccessLibrary& library, const DeviceIdentity& device,
                            std::uint32_t timeout_seconds);

// "0x0E Attribute not settable", or the reason no answer came ("no answer within the time-out").
std::string AnswerReason(const ServiceAnswer& answer);

}  // namespace quillmar
