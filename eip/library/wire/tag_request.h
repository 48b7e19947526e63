// Read Tag and Write Tag requests by symbol, routed through the Connection Manager.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "eip/library/codes/cip_codes.h"
#include "eip/library/wire/epath.h"

namespace quillmar::eip {

// Limit: the route is always backplane port 1, slot 0; a controller in another slot or behind
// a bridge cannot be reached by tag.
inline constexpr EPath kConnectionManagerPath{cip::kConnectionManagerClass, 0x01, std::nullopt};

// One ANSI extended symbolic segment holding the whole name unchanged, padded to a word.
// nullopt when the name is longer than the segment's one-byte length can say.
std::optional<std::vector<std::uint8_t>> buildSymbolicPath(std::string_view tagName);

// The requests below address the tag by its path (see tag_path.h) and are nullopt for a name
// that cannot be a tag.
std::optional<std::vector<std::uint8_t>> buildReadTagRequest(std::string_view tagName,
                                                             std::uint16_t elementCount);
// data is the caller's type code, element count and values, sent unchanged.
std::optional<std::vector<std::uint8_t>> buildWriteTagRequest(std::string_view tagName,
                                                              std::span<const std::uint8_t> data);

// The Unconnected Send data around an embedded request: priority and ticks, the request's
// size (16 bits, without the pad byte), the request, a pad byte when its size is odd, and the
// route to port 1, slot 0.
std::vector<std::uint8_t> buildUnconnectedSendData(std::span<const std::uint8_t> embeddedRequest);

}  // namespace quillmar::eip
