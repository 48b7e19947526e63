// The Unconnected Send around an embedded request, along any route.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "eip/library/wire/route_path.h"

namespace quillmar::eip {

// The Unconnected Send's data: priority and tick time, time-out ticks, the embedded request's
// size (16 bits, without its pad byte), the request, a pad byte when its size is odd, the
// route's size in words, a reserved byte and the route's port segments. With the route
// 1,0 this is byte for byte the message the library sends by default. nullopt when the route
// cannot be encoded or is longer than 255 words, or the route is none (then there is nothing
// to send an Unconnected Send through).
std::optional<std::vector<std::uint8_t>> buildRoutedUnconnectedSend(
    std::span<const std::uint8_t> embeddedRequest, const RoutePath& route);

}  // namespace quillmar::eip
