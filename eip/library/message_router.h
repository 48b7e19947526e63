// Sends one explicit request through a session and returns the Message Router's answer.
#pragma once

#include <cstdint>
#include <span>

#include "eip/library/epath.h"
#include "eip/library/message_router_response.h"
#include "eip/library/session.h"

namespace quillmar::eip {

class MessageRouter {
 public:
  // Carries the request as an unconnected data item behind a null address item. Raises
  // EipError when the answer has no unconnected data item or it cannot be parsed.
  MessageRouterResponse sendRequest(Session& session, std::uint8_t service, const EPath& path,
                                    std::span<const std::uint8_t> data) const;
};

}  // namespace quillmar::eip
