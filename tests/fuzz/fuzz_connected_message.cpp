// Fuzz target: the items of a SendUnitData answer, read as a connected message, with a round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "bytes/byte_reader.h"
#include "eip/library/wire/connected_message.h"
#include "eip/library/wire/message_router_response.h"

using namespace quillmar::eip;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillmar::ByteReader reader(std::span<const std::uint8_t>(data, size));
  const auto items = CommonPacketFormat::decode(reader);
  if (!items) return 0;
  const auto message = ConnectedMessage::fromItems(*items);
  if (!message) return 0;
  const auto again = ConnectedMessage::fromItems(message->items());
  if (!again || again->connectionId != message->connectionId ||
      again->sequenceCount != message->sequenceCount || again->body != message->body)
    std::abort();
  // What the library reads out of the answer next.
  (void)MessageRouterResponse::decode(message->body);
  return 0;
}
