// The EDS folder's file for a device, found by the vendor, product code and revision its Identity object
// gives.
#include "cli/device_eds_match.h"

#include <optional>
#include <string_view>

#include "bytes/byte_reader.h"
#include "eip/library/codes/cip_attributes.h"
#include "eip/library/codes/cip_codes.h"

namespace quillmar::cli {
namespace {

// The Identity instance attribute of that name, from the standard objects' table.
const cip::AttributeInfo* IdentityAttribute(std::string_view name) {
  for (const cip::AttributeInfo& info : cip::standardAttributes()) {
    if (info.class_id == cip::kIdentityClass && !info.class_level && info.name == name) return &info;
  }
  return nullptr;
}

// The number an attribute of the named row gives: a UINT whole, of a revision only the major
// (first) byte, as an EDS file's revision is matched. None when the device does not answer or
// answers short.
std::optional<std::uint32_t> ReadIdentityNumber(DeviceOperations& device, std::uint32_t timeout_seconds,
                                                std::string_view name) {
  const cip::AttributeInfo* info = IdentityAttribute(name);
  if (info == nullptr) return std::nullopt;
  ByteBuffer answer;
  if (device.ReadAttribute(timeout_seconds, cip::kGetAttributeSingle, cip::kIdentityClass, 1, info->attribute,
                           answer) != 1) {
    return std::nullopt;
  }
  ByteReader reader(std::span<const std::uint8_t>(answer.data(), answer.size()));
  std::uint32_t number = 0;
  switch (info->type) {
    case cip::AttributeType::kUint:
      number = reader.u16le();
      break;
    case cip::AttributeType::kRevision:
      number = reader.u8();
      reader.u8();  // the minor revision: the answer must hold it too
      break;
    default:
      return std::nullopt;
  }
  if (!reader.ok()) return std::nullopt;
  return number;
}

}  // namespace

std::shared_ptr<const EdsMeanings> MatchingEds(DeviceOperations& device, const EdsLibrary& library,
                                               std::uint32_t timeout_seconds) {
  if (library.size() == 0) return nullptr;
  const auto vendor = ReadIdentityNumber(device, timeout_seconds, "Vendor ID");
  if (!vendor) return nullptr;
  const auto product = ReadIdentityNumber(device, timeout_seconds, "Product Code");
  if (!product) return nullptr;
  const auto revision = ReadIdentityNumber(device, timeout_seconds, "Revision");
  if (!revision) return nullptr;
  return library.Find(*vendor, *product, *revision);
}

}  // namespace quillmar::cli
