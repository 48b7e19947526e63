// Fuzz target: the answers of the Connection Manager to Forward Open (taken and refused), with encode round
// trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "eip/library/wire/forward_open.h"
#include "eip/library/wire/message_router_response.h"

using namespace quillmar::eip;

namespace {

bool sameTriad(const ConnectionTriad& a, const ConnectionTriad& b) {
  return a.connectionSerial == b.connectionSerial && a.originatorVendorId == b.originatorVendorId &&
         a.originatorSerial == b.originatorSerial;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  // The whole Message Router response, as the library reads it first.
  const auto response = MessageRouterResponse::decode(input);
  const std::span<const std::uint8_t> body = response ? std::span<const std::uint8_t>(response->data) : input;
  if (const auto reply = ForwardOpenReply::decode(body)) {
    const auto again = ForwardOpenReply::decode(reply->encode());
    if (!again || again->originatorToTargetId != reply->originatorToTargetId ||
        again->targetToOriginatorId != reply->targetToOriginatorId ||
        !sameTriad(again->triad, reply->triad) ||
        again->originatorToTargetApiMicroseconds != reply->originatorToTargetApiMicroseconds)
      std::abort();
  }
  if (const auto refusal = ConnectionRefusalData::decode(body)) {
    const auto again = ConnectionRefusalData::decode(refusal->encode());
    if (!again || !sameTriad(again->triad, refusal->triad) ||
        again->remainingPathSize != refusal->remainingPathSize)
      std::abort();
  }
  // The simulator reads the requests with the same codec.
  for (const bool large : {false, true}) {
    if (const auto request = ForwardOpenRequest::decode(input, large)) {
      if (request->connectionSize <= kLargestStandardConnectionSize || large) {
        const auto encoded = request->encode();
        if (!encoded || !ForwardOpenRequest::decode(*encoded, large)) std::abort();
      }
    }
  }
  if (const auto close = ForwardCloseRequest::decode(input)) {
    const auto encoded = close->encode();
    if (!encoded || !ForwardCloseRequest::decode(*encoded)) std::abort();
  }
  return 0;
}
