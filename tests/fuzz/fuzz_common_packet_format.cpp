// Fuzz target: common packet format item lists, with an encode round trip of what was consumed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "eip/library/wire/common_packet_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillmar::ByteReader reader(std::span<const std::uint8_t>(data, size));
  auto packet = quillmar::eip::CommonPacketFormat::decode(reader);
  if (!packet) return 0;
  quillmar::ByteWriter writer;
  if (!packet->encode(writer)) std::abort();
  if (writer.size() != reader.position() || !std::equal(writer.data().begin(), writer.data().end(), data)) {
    std::abort();
  }
  return 0;
}
