// Fuzz target: encapsulation header and packet decoding, with an encode round trip.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "eip/library/wire/encapsulation_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  quillmar::ByteReader reader(input);
  auto header = quillmar::eip::EncapsulationHeader::decode(reader);
  if (header.has_value() != (size >= quillmar::eip::EncapsulationHeader::kSize)) std::abort();
  if (header) {
    quillmar::ByteWriter writer;
    header->encode(writer);
    if (!std::equal(writer.data().begin(), writer.data().end(), data)) std::abort();
  }
  auto packet = quillmar::eip::EncapsulationPacket::decode(input);
  if (packet) {
    auto again = quillmar::eip::EncapsulationPacket::encode(packet->header, packet->data);
    if (!again || again->size() != size || !std::equal(again->begin(), again->end(), data)) std::abort();
  }
  return 0;
}
