// The Message Router's answer: reply service, general status, additional status words and data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillmar::eip {

struct MessageRouterResponse {
  std::uint8_t replyService = 0;
  std::uint8_t generalStatus = 0;
  std::vector<std::uint16_t> additionalStatus;
  std::vector<std::uint8_t> data;

  // Fails when the answer has fewer than four bytes or its additional status words run past it.
  static std::optional<MessageRouterResponse> decode(std::span<const std::uint8_t> bytes);
  // Used by the simulator; fails when there are more than 255 additional status words.
  std::optional<std::vector<std::uint8_t>> encode() const;
};

}  // namespace quillmar::eip
