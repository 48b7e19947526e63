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

// What a reply must say to be the answer to a request: the request's service with the reply
// flag. An Unconnected Send is answered by its target with the code of the service it carried,
// or by the Connection Manager itself (its own reply code and a general status other than 0)
// when the request could not be routed.
struct ExpectedReply {
  std::uint8_t service = 0;
  std::uint8_t routedService = 0;  // the service an Unconnected Send carries; 0 when unknown

  // `requestData` is the request's data, which for an Unconnected Send holds the carried request.
  static ExpectedReply of(std::uint8_t service, std::span<const std::uint8_t> requestData);
  bool answeredBy(const MessageRouterResponse& response) const;
};

}  // namespace quillmar::eip
