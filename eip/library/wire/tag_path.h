// The request path of a tag name: its symbols as symbolic segments, its element indexes as element segments.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillmar::eip {

// Segment types of a tag's path: each symbol an ANSI extended symbolic segment (0x91,
// length, the bytes, a pad byte when the length is odd), each index of an element an element
// segment of the smallest form that holds it: 0x28 and one byte, 0x29 0x00 and two bytes,
// 0x2A 0x00 and four bytes, little-endian.
inline constexpr std::uint8_t kElementSegment8 = 0x28;
inline constexpr std::uint8_t kElementSegment16 = 0x29;
inline constexpr std::uint8_t kElementSegment32 = 0x2A;

// The path of a name that the tag name rules accept ("Program:Main.Motor[2].Speed" is the
// symbol "Program:Main", the symbol "Motor", element 2, the symbol "Speed"); nullopt for any
// other text, and then nothing can be sent for it.
std::optional<std::vector<std::uint8_t>> encodeTagPath(std::string_view tagName);

}  // namespace quillmar::eip
