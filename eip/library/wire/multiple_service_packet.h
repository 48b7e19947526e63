// Multiple Service Packet: several Message Router requests carried in one, each answered on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "eip/library/codes/cip_attributes.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/wire/epath.h"
#include "eip/library/wire/message_router_response.h"

namespace quillmar::eip {

// The Message Router object, which takes the packet: class 0x02, instance 1.
inline constexpr EPath kMessageRouterPath{cip::kMessageRouterClass, 0x01, std::nullopt};

// Bytes of a packet request besides its services: service, path size, the path in its 8-bit
// form (four bytes) and the service count; each service adds its own bytes and a 2-byte offset.
inline constexpr std::size_t kMultipleServiceRequestOverhead = 8;
inline constexpr std::size_t kMultipleServiceOffsetSize = 2;

// The data of a packet request or reply (both are laid out alike): the 16-bit count, one
// 16-bit offset per service counted from the count's first byte, then the services in
// order. nullopt when there are more than 0xFFFF services or an offset passes 16 bits.
std::optional<std::vector<std::uint8_t>> encodeMultipleServiceData(
    std::span<const std::vector<std::uint8_t>> services);

// The services of such data: each the bytes from its offset to the next one's (the last to
// the end). nullopt when the data is shorter than its count and offsets, or an offset points
// into them, past the end or before the one before it.
std::optional<std::vector<std::span<const std::uint8_t>>> decodeMultipleServiceData(
    std::span<const std::uint8_t> data);

// What the Message Router's answer to a packet says.
struct MultipleServiceReply {
  enum class Kind {
    kAnswers,       // one well-formed answer per service, in order, each to its own service
    kRefused,       // the adapter does not take packets: "Service not supported", no such object
                    // or path, or an answer that is not a well-formed reply to this packet
    kNotTaken,      // another general status: the packet as a whole was not carried out
    kOtherRequest,  // an embedded answer carries another service than its request: the
                    // packet's answers belong to some other request and none is trusted
  };
  Kind kind = Kind::kRefused;
  std::vector<MessageRouterResponse> answers;  // kAnswers only
};

// Reads the answer (null when none could be read) to a packet whose services expect these
// replies, in order. Every embedded answer is checked before any is given out: a packet
// answered wrongly in one place is not trusted in the others.
MultipleServiceReply readMultipleServiceReply(const MessageRouterResponse* response,
                                              std::span<const ExpectedReply> expected);

}  // namespace quillmar::eip
