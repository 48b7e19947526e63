// Encoding and decoding of the encapsulation header and whole encapsulation packets.
#include "eip/library/wire/encapsulation_header.h"

#include <algorithm>
#include <limits>

namespace quillmar::eip {

void EncapsulationHeader::encode(ByteWriter& writer) const {
  writer.u16le(command);
  writer.u16le(length);
  writer.u32le(sessionHandle);
  writer.u32le(status);
  writer.bytes(senderContext);
  writer.u32le(options);
}

std::optional<EncapsulationHeader> EncapsulationHeader::decode(ByteReader& reader) {
  EncapsulationHeader header;
  header.command = reader.u16le();
  header.length = reader.u16le();
  header.sessionHandle = reader.u32le();
  header.status = reader.u32le();
  auto context = reader.bytes(header.senderContext.size());
  header.options = reader.u32le();
  if (!reader.ok()) return std::nullopt;
  std::copy(context.begin(), context.end(), header.senderContext.begin());
  return header;
}

std::optional<std::vector<std::uint8_t>> EncapsulationPacket::encode(EncapsulationHeader header,
                                                                     std::span<const std::uint8_t> data) {
  if (data.size() > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  header.length = static_cast<std::uint16_t>(data.size());
  ByteWriter writer;
  header.encode(writer);
  writer.bytes(data);
  return writer.take();
}

std::optional<EncapsulationPacket> EncapsulationPacket::decode(std::span<const std::uint8_t> bytes) {
  ByteReader reader(bytes);
  auto header = EncapsulationHeader::decode(reader);
  if (!header || header->length != reader.remaining()) return std::nullopt;
  auto data = reader.rest();
  return EncapsulationPacket{*header, std::vector<std::uint8_t>(data.begin(), data.end())};
}

}  // namespace quillmar::eip
