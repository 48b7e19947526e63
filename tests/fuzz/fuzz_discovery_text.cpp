// Fuzz target: one identity item of any content is formatted as discovery text, decoded and
// parsed the way a search fills the device list; exactly one record must come out, holding
// the item's address and numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "bytes/byte_reader.h"
#include "eip/access_library.h"
#include "eip/discovery_text_decoding.h"
#include "eip/library/wire/discovery_text.h"
#include "endpoint/ipv4_endpoint.h"

using namespace quillmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader reader(std::span<const std::uint8_t>(data, size));
  eip::IdentityItem item;
  item.address = reader.u32le();
  item.port = reader.u16le();
  item.vendorId = reader.u16le();
  item.deviceType = reader.u16le();
  item.productCode = reader.u16le();
  item.revisionMajor = reader.u8();
  item.revisionMinor = reader.u8();
  item.status = reader.u16le();
  item.serialNumber = reader.u32le();
  const auto name = reader.bytes(std::min<std::size_t>(reader.remaining(), 255));
  item.productName.assign(name.begin(), name.end());

  const std::string text = eip::formatDiscoveryText({item});
  const auto records = ParseDiscoveryText(DecodeDiscoveryText(text), nullptr);
  if (records.size() != 1) std::abort();
  const DeviceIdentity& record = *records[0];
  const std::string address = FormatIpv4(item.address);
  if (record.address.str() != std::u16string(address.begin(), address.end())) std::abort();
  if (record.port != item.port || record.vendor_id != item.vendorId ||
      record.device_type != item.deviceType || record.product_code != item.productCode ||
      record.revision_major != item.revisionMajor || record.revision_minor != item.revisionMinor ||
      record.status != item.status || record.serial_number != item.serialNumber) {
    std::abort();
  }
  if (record.product_name.str().find_first_of(u"\r\n") != std::u16string::npos) std::abort();
  return 0;
}
