// Fuzz target: class 1 I/O datagrams as either side reads them, with the run/idle header of O->T data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "eip/library/wire/io_packet.h"

using namespace quillmar::eip;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto packet = IoPacket::decode(std::span<const std::uint8_t>(data, size));
  if (!packet) return 0;
  // Decoding and encoding again keeps the fields.
  const auto again = IoPacket::decode(*packet->encode());
  if (!again || again->connectionId != packet->connectionId ||
      again->encapsulationSequence != packet->encapsulationSequence ||
      again->cipSequence != packet->cipSequence || again->payload != packet->payload) {
    std::abort();
  }
  if (const auto runIdle = splitRunIdleHeader(packet->payload)) {
    if (runIdle->data.size() + 4 != packet->payload.size()) std::abort();
  }
  return 0;
}
