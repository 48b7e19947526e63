// An explicit CIP request to the Message Router: service, request path and data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillmar::eip {

struct MessageRouterRequest {
  std::uint8_t service = 0;
  std::vector<std::uint8_t> path;  // packed segments, an even number of bytes
  std::vector<std::uint8_t> data;

  // service, path size in words, path, data. Fails when the path is odd or longer than
  // a one-byte word count can describe.
  std::optional<std::vector<std::uint8_t>> encode() const;
  // The same layout read back (used by the simulator); the path size must fit the input.
  static std::optional<MessageRouterRequest> decode(std::span<const std::uint8_t> bytes);
};

}  // namespace quillmar::eip
