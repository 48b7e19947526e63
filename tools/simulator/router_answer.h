// The simulator's Message Router answers: the reply service, a general status, the extended
// status words and the data, as every object of the simulated device answers.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "eip/library/codes/cip_codes.h"
#include "eip/library/wire/message_router_response.h"

namespace quillmar::simulator {

inline eip::MessageRouterResponse answer(std::uint8_t service, std::uint8_t status,
                                         std::vector<std::uint8_t> data = {},
                                         std::vector<std::uint16_t> additional = {}) {
  eip::MessageRouterResponse response;
  response.replyService = static_cast<std::uint8_t>(service | cip::kReplyFlag);
  response.generalStatus = status;
  response.additionalStatus = std::move(additional);
  response.data = std::move(data);
  return response;
}

}  // namespace quillmar::simulator
