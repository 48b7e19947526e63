// Tag reads and writes that go on in Read/Write Tag Fragmented pieces when one message cannot carry them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "eip/library/wire/message_router_response.h"

namespace quillmar::eip {

// Sends one embedded tag request along the route to the tag and gives its target's answer.
using TagExchange = std::function<MessageRouterResponse(std::span<const std::uint8_t> embeddedRequest)>;

// Bytes that routing a request by Unconnected Send adds around it: the Unconnected Send's own
// request header (service, path size, the Connection Manager's four path bytes), its
// priority, ticks and size (four), a pad byte and the route to port 1, slot 0 (four). A
// request routed so within a 504-byte message may have 489 bytes.
inline constexpr std::size_t kRoutingOverhead = 6 + 4 + 1 + 4;
inline constexpr std::size_t kUnconnectedRequestLimit = 504 - kRoutingOverhead;

// Read Tag of the name; an answer "Partial transfer" (0x06) is followed by Read Tag
// Fragmented from the byte offset reached until an answer with status 0 ends it. Gives
// that last answer with the whole data (type and all values), or the first answer with
// another status. Throws EipError (malformed answer) for a piece that cannot belong to the
// answer, and (answer too long) once the data would pass answerLimit bytes.
MessageRouterResponse readWholeTag(const TagExchange& exchange, std::string_view tagName,
                                   std::uint16_t elementCount, std::size_t answerLimit);

// Write Tag of the data (type, element count, values) when its request fits requestLimit
// bytes (the request as the route carries it); otherwise Write Tag Fragmented pieces in
// order, each as large as fits, cut at multiples of 8 bytes so that no element is split. Gives the
// answer of the last request sent: the first one with a status other than 0, or the last one.
MessageRouterResponse writeWholeTag(const TagExchange& exchange, std::string_view tagName,
                                    std::span<const std::uint8_t> data, std::size_t requestLimit);

}  // namespace quillmar::eip
