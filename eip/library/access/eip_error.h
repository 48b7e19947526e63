// The exception the EtherNet/IP layer raises for network, protocol and address failures.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quillmar::eip {

// What went wrong, as a caller of a message call is told it (the values are those of the
// EtherNetIP_Outcome kinds in ethernetip_api.h).
enum class FailureKind : std::int32_t {
  kNoConnection = 1,
  kConnectionRefused = 2,
  kTimeout = 3,
  kConnectionClosed = 4,
  kEncapsulationStatus = 5,
  kCipStatus = 6,
  kMalformedAnswer = 7,
  kAnswerTooLong = 8,
  kBadArguments = 9,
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
