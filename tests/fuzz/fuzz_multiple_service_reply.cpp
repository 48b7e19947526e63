// Fuzz target: the library's reading of an answer to a Multiple Service Packet. The first input
// byte says how many services the packet had (their codes follow), the rest is the Message
// Router answer as received; whatever it holds, every answer given out is one per service.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "eip/library/wire/message_router_response.h"
#include "eip/library/wire/multiple_service_packet.h"

using namespace quillmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  if (input.empty()) return 0;
  const std::size_t services = input[0];
  if (input.size() < 1 + services) return 0;
  std::vector<eip::ExpectedReply> expected;
  for (const std::uint8_t code : input.subspan(1, services))
    expected.push_back(eip::ExpectedReply::of(code, {}));
  const auto response = eip::MessageRouterResponse::decode(input.subspan(1 + services));
  const auto reply = eip::readMultipleServiceReply(response ? &*response : nullptr, expected);
  if (reply.kind == eip::MultipleServiceReply::Kind::kAnswers) {
    if (reply.answers.size() != services) std::abort();
  } else if (!reply.answers.empty()) {
    std::abort();
  }
  return 0;
}
