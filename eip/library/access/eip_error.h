// The exception the EtherNet/IP layer raises for network, protocol and address failures.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "eip/library/api/ethernetip_api.h"

namespace quillmar::eip {

// What went wrong, as a caller of a message call is told it: the EtherNetIP_Outcome kinds of
// the C contract, by name.
enum class FailureKind : std::int32_t {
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

class EipError : public std::runtime_error {
 public:
  explicit EipError(const std::string& what, FailureKind kind = FailureKind::kNoConnection,
                    std::uint32_t encapsulationStatus = 0)
      : std::runtime_error(what), kind_(kind), encapsulationStatus_(encapsulationStatus) {}

  FailureKind kind() const { return kind_; }
  // The status of an answer's encapsulation header, for FailureKind::kEncapsulationStatus.
  std::uint32_t encapsulationStatus() const { return encapsulationStatus_; }

 private:
  FailureKind kind_;
  std::uint32_t encapsulationStatus_;
};

}  // namespace quillmar::eip
