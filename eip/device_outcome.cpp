// The library's outcome record taken over into the program's own type.
#include "eip/device_outcome.h"

#include <algorithm>

namespace quillmar {

namespace {

struct KindName {
  DeviceOutcome::Kind kind;
  std::string_view name;
};

constexpr KindName kKindNames[] = {
    {DeviceOutcome::Kind::kNoReason, "no_reason"},
    {DeviceOutcome::Kind::kSuccess, "success"},
    {DeviceOutcome::Kind::kNoConnection, "no_connection"},
    {DeviceOutcome::Kind::kConnectionRefused, "connection_refused"},
    {DeviceOutcome::Kind::kTimeout, "timeout"},
    {DeviceOutcome::Kind::kConnectionClosed, "connection_closed"},
    {DeviceOutcome::Kind::kEncapsulationStatus, "encapsulation_status"},
    {DeviceOutcome::Kind::kCipStatus, "cip_status"},
    {DeviceOutcome::Kind::kMalformedAnswer, "malformed_answer"},
    {DeviceOutcome::Kind::kAnswerTooLong, "answer_too_long"},
    {DeviceOutcome::Kind::kBadArguments, "bad_arguments"},
};

}  // namespace

DeviceOutcome DeviceOutcome::FromLibrary(const EtherNetIP_Outcome& outcome) {
  DeviceOutcome result;
  if (outcome.kind < EtherNetIP_OutcomeSuccess || outcome.kind > EtherNetIP_OutcomeBadArguments)
    return result;
  result.kind = static_cast<Kind>(outcome.kind);
  result.encapsulation_status = outcome.encapsulationStatus;
  result.general_status = outcome.generalStatus;
  const std::size_t count = std::min<std::size_t>(outcome.extendedCount, ETHERNETIP_MAX_EXTENDED_STATUS);
  result.extended_status.assign(outcome.extended, outcome.extended + count);
  return result;
}

std::string_view OutcomeKindName(DeviceOutcome::Kind kind) {
  for (const KindName& row : kKindNames) {
    if (row.kind == kind) return row.name;
  }
  return "no_reason";
}

}  // namespace quillmar
