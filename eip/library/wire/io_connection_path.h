// The connection path of an I/O connection: the Assembly class, configuration instance, connection points and
// config data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillmar::eip {

// Logical segment types that only connection paths use: the connection point (the assembly
// instance a connection produces or consumes), and the simple data segment that carries the
// configuration assembly's data to the target.
inline constexpr std::uint8_t kConnectionPoint8 = 0x2C;
inline constexpr std::uint8_t kConnectionPoint16 = 0x2D;
inline constexpr std::uint8_t kSimpleDataSegment = 0x80;

// Written in the order the targets expect: class 0x04, configuration instance, then the
// consumed (O->T) and produced (T->O) connection points, then the data segment.
struct IoConnectionPath {
  std::uint16_t classId = 0x04;  // Assembly
  std::optional<std::uint16_t> configInstance;
  std::optional<std::uint16_t> o2tPoint;
  std::optional<std::uint16_t> t2oPoint;
  std::vector<std::uint8_t> configData;  // padded with a zero byte to whole words

  // Values under 256 take the 8-bit forms. nullopt when the data passes 255 words.
  std::optional<std::vector<std::uint8_t>> encode() const;
  // For the target side. Connection points are taken in order: with two, the first is O->T;
  // with one, it is the T->O point. Unknown segments and a short path fail.
  static std::optional<IoConnectionPath> decode(std::span<const std::uint8_t> path);
};

}  // namespace quillmar::eip
