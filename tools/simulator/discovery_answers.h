// The datagrams a simulated adapter sends in answer to one ListIdentity request, broken ones included.
#pragma once

#include <cstdint>
#include <vector>

#include "eip/library/wire/encapsulation_header.h"
#include "eip/library/wire/identity_item.h"

namespace quillmar::simulator {

// The broken datagrams of a malformed-answer flood, used in turn: each one fails to parse as a
// ListIdentity reply in its own way.
enum class MalformedAnswerKind {
  kCutInHalf,          // a good reply with its second half missing
  kOtherCommand,       // well-formed items under the RegisterSession command
  kItemPastTheEnd,     // the item's length runs past the datagram
  kShortIdentityItem,  // a consistent item list whose Identity item stops after the serial number
  kLyingHeaderLength,  // the encapsulation length says 4 bytes more than follow
  kMoreItemsThanSent,  // the item count says 3, one item follows
  kGarbage,            // ten bytes that are no header at all
  kOversized,          // a good reply padded past the 504 bytes a client takes
  kCount
};

struct DiscoveryAnswerPlan {
  eip::IdentityItem identity;    // the first device; the others count its serial number up
  std::uint32_t identities = 1;  // good answers, one datagram each
  unsigned malformed = 0;        // broken datagrams, sent before and after the good ones
};

// Every datagram of one answer in sending order: half the broken ones, the good ones, the rest.
std::vector<std::vector<std::uint8_t>> discoveryAnswers(const eip::EncapsulationHeader& request,
                                                        const DiscoveryAnswerPlan& plan);

// One broken datagram of the given kind, built around a good answer for `identity`.
std::vector<std::uint8_t> malformedAnswer(MalformedAnswerKind kind, const eip::EncapsulationHeader& request,
                                          const eip::IdentityItem& identity);

}  // namespace quillmar::simulator
