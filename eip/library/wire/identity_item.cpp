// Encoding and decoding of the Identity item of a ListIdentity reply.
#include "eip/library/wire/identity_item.h"

#include "bytes/byte_reader.h"

namespace quillmar::eip {

namespace {
constexpr std::uint16_t kAddressFamilyInet = 2;
}

bool IdentityItem::encode(ByteWriter& writer) const {
  if (productName.size() > 255) return false;
  writer.u16le(encapsulationVersion);
  // The socket address is a sockaddr_in in network byte order.
  writer.u16be(kAddressFamilyInet);
  writer.u16be(port);
  writer.u32be(address);
  writer.zeros(8);
  writer.u16le(vendorId);
  writer.u16le(deviceType);
  writer.u16le(productCode);
  writer.u8(revisionMajor);
  writer.u8(revisionMinor);
  writer.u16le(status);
  writer.u32le(serialNumber);
  writer.u8(static_cast<std::uint8_t>(productName.size()));
  writer.text(productName);
  writer.u8(state);
  return true;
}

std::optional<IdentityItem> IdentityItem::decode(std::span<const std::uint8_t> data) {
  ByteReader reader(data);
  IdentityItem item;
  item.encapsulationVersion = reader.u16le();
  reader.u16be();  // address family: not checked, devices differ in what they send
  item.port = reader.u16be();
  item.address = reader.u32be();
  reader.skip(8);
  item.vendorId = reader.u16le();
  item.deviceType = reader.u16le();
  item.productCode = reader.u16le();
  item.revisionMajor = reader.u8();
  item.revisionMinor = reader.u8();
  item.status = reader.u16le();
  item.serialNumber = reader.u32le();
  const std::uint8_t nameLength = reader.u8();
  auto name = reader.bytes(nameLength);
  item.state = reader.u8();
  if (!reader.ok()) return std::nullopt;
  item.productName.assign(name.begin(), name.end());
  return item;
}

}  // namespace quillmar::eip
