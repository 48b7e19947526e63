// Why a device operation ended as it did, as the access library says it (or that it cannot say).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "eip/library/api/ethernetip_api.h"

namespace quillmar {

struct DeviceOutcome {
  // The library's kinds, and one of our own for a library that cannot say.
  enum class Kind : std::int32_t {
    kNoReason = -1,
    kSuccess = EtherNetIP_OutcomeSuccess,
    kNoConnection = EtherNetIP_OutcomeNoConnection,
    kConnectionRefused = EtherNetIP_OutcomeConnectionRefused,
    kTimeout = EtherNetIP_OutcomeTimeout,
    kConnectionClosed = EtherNetIP_OutcomeConnectionClosed,
    kEncapsulationStatus = EtherNetIP_OutcomeEncapsulationStatus,
    kCipStatus = EtherNetIP_OutcomeCipStatus,
    kMalformedAnswer = EtherNetIP_OutcomeMalformedAnswer,
    kAnswerTooLong = EtherNetIP_OutcomeAnswerTooLong,
    kBadArguments = EtherNetIP_OutcomeBadArguments,
  };

  Kind kind = Kind::kNoReason;
  std::uint32_t encapsulation_status = 0;
  std::uint8_t general_status = 0;
  std::vector<std::uint16_t> extended_status;
  // What the operation was given: the time-out it waited, the buffer the answer had to fit.
  std::uint32_t timeout_seconds = 0;
  std::uint32_t capacity = 0;
  // kBadArguments for a tag name that cannot be a tag: where it goes wrong (1 for the first
  // character; 0 when not known) and the character there, UTF-8 (empty when the name ends
  // where more must follow).
  std::uint32_t tag_name_position = 0;
  std::string tag_name_character;

  bool operator==(const DeviceOutcome&) const = default;

  static DeviceOutcome Success() {
    DeviceOutcome outcome;
    outcome.kind = Kind::kSuccess;
    return outcome;
  }
  // The library's record of a call; kNoReason for a kind it does not know.
  static DeviceOutcome FromLibrary(const EtherNetIP_Outcome& outcome);
};

// The kind's name in machine-readable output ("cip_status"), one word per kind.
std::string_view OutcomeKindName(DeviceOutcome::Kind kind);

}  // namespace quillmar
