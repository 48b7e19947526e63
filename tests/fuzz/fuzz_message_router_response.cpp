// Fuzz target: Message Router response decoding, with an encode round trip.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "eip/library/wire/message_router_response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto response = quillmar::eip::MessageRouterResponse::decode(std::span<const std::uint8_t>(data, size));
  if (!response) return 0;
  auto again = response->encode();
  // The reserved byte is not kept, so compare everything else.
  if (!again || again->size() != size) std::abort();
  for (std::size_t i = 0; i < size; ++i) {
    if (i != 1 && (*again)[i] != data[i]) std::abort();
  }
  return 0;
}
