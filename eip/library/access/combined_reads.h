// Reads of one adapter carried together in Multiple Service Packets, or one by one where it refuses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "eip/library/access/batch_or_own_session.h"
#include "eip/library/access/eip_error.h"
#include "eip/library/wire/epath.h"

namespace quillmar::eip {

// CIP data an adapter takes in one unconnected message unless it is known to take more.
// Limit: no larger size is ever negotiated (no Large Forward Open), even with adapters that would take it.
inline constexpr std::size_t kUnconnectedMessageLimit = 504;

// One read, described as the single call sends it, and what came of it.
struct CombinedRead {
  std::uint8_t service = 0;
  EPath path;
  EPathPacking packing = EPathPacking::kLogical16;
  std::vector<std::uint8_t> data;
  bool buildable = true;  // false: the single call would refuse it before sending (too long a path)

  // The answer's general status; nullopt when no readable answer came.
  std::optional<std::uint8_t> status;
  // Why no answer came at all (time-out, connection closed or not made), as the exchange that
  // carried the read failed; nullopt after an answer, also one that could not be read.
  std::optional<FailureKind> failure;
  std::uint32_t failureEncapsulationStatus = 0;
  std::vector<std::uint8_t> answer;  // the data of an answer with status 0
};

// Reads them all over the source's session: consecutive reads are packed into Multiple Service
// Packets of at most messageLimit bytes of request (a read that fits no packet with another
// goes alone), each embedded answer becomes that read's own result, and an embedded "Reply
// data too large" is asked again alone. An adapter that refuses the packet (Service not
// supported, no such object or path, or an answer that is not a well-formed packet reply)
// is remembered and its reads go one by one, now and in later calls; another general
// status sends that packet's reads one by one without remembering. Returns the number of
// request messages sent.
std::size_t readCombined(BatchOrOwnSession& source, std::uint32_t address, std::uint16_t port,
                         std::span<CombinedRead> reads, std::size_t messageLimit = kUnconnectedMessageLimit);

}  // namespace quillmar::eip
