// Sends one explicit request through a session and returns the Message Router's answer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "eip/library/access/session.h"
#include "eip/library/wire/common_packet_format.h"
#include "eip/library/wire/epath.h"
#include "eip/library/wire/message_router_response.h"

namespace quillmar::eip {

class MessageRouter {
 public:
  // Carries the request as an unconnected data item behind a null address item. Raises
  // EipError when the answer has no unconnected data item, it cannot be parsed, or it is the
  // reply to another service (an answer to another request).
  MessageRouterResponse sendRequest(Session& session, std::uint8_t service, const EPath& path,
                                    std::span<const std::uint8_t> data) const;
  // The same exchange, but an answer without a readable Message Router response gives
  // nullopt instead of an error: a caller may tell a wrong answer from no answer. Network
  // and session failures, and an answer to another request, still raise EipError.
  std::optional<MessageRouterResponse> trySendRequest(Session& session, std::uint8_t service,
                                                      const EPath& path,
                                                      std::span<const std::uint8_t> data) const;
};

}  // namespace quillmar::eip
