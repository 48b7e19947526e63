// Encoding and decoding of the socket address info items a Forward Open carries.
#include "eip/library/wire/socket_address_item.h"

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"

namespace quillmar::eip {

namespace {
constexpr std::uint16_t kFamilyInet = 2;
constexpr std::size_t kItemSize = 16;
}  // namespace

std::vector<std::uint8_t> SocketAddressItem::encode() const {
  ByteWriter writer;
  writer.u16be(kFamilyInet);
  writer.u16be(port);
  writer.u32be(address);
  writer.zeros(8);
  return writer.take();
}

std::optional<SocketAddressItem> SocketAddressItem::decode(std::span<const std::uint8_t> data) {
  if (data.size() != kItemSize) return std::nullopt;
  ByteReader reader(data);
  if (reader.u16be() != kFamilyInet) return std::nullopt;
  SocketAddressItem item;
  item.port = reader.u16be();
  item.address = reader.u32be();
  if (!reader.ok()) return std::nullopt;
  return item;
}

}  // namespace quillmar::eip
