// A device record's operations: each forwards to the access library wrapper that found the device.
#include "eip/device_identity.h"

#include "eip/access_library.h"
#include "eip/tag_directory_reader.h"

namespace quillmar {

int DeviceIdentity::ReadAttribute(std::uint32_t timeout_seconds, std::uint8_t service, std::uint16_t class_id,
                                  std::uint16_t instance, std::uint16_t attribute, ByteBuffer& response) {
  return owner_ ? owner_->ReadAttribute(*this, timeout_seconds, service, class_id, instance, attribute, response) : 0;
}

int DeviceIdentity::WriteAttribute(std::uint32_t timeout_seconds, std::uint8_t service, std::uint16_t class_id,
                                   std::uint16_t instance, std::uint16_t attribute,
                                   std::span<const std::uint8_t> data) {
  return owner_ ? owner_->WriteAttribute(*this, timeout_seconds, service, class_id, instance, attribute, data) : 0;
}

int DeviceIdentity::ReadTag(std::uint32_t timeout_seconds, std::string_view tag_name, std::uint16_t element_count,
                            ByteBuffer& response) {
  return owner_ ? owner_->ReadTag(*this, timeout_seconds, tag_name, element_count, response) : 0;
}

int DeviceIdentity::WriteTag(std::uint32_t timeout_seconds, std::string_view tag_name,
                             std::span<const std::uint8_t> data) {
  return owner_ ? owner_->WriteTag(*this, timeout_seconds, tag_name, data) : 0;
}

DeviceOutcome DeviceIdentity::LastOutcome() const {
  return owner_ ? AccessLibrary::LastOutcome() : DeviceOutcome();
}

void DeviceIdentity::ReadMany(std::uint32_t timeout_seconds, std::span<DeviceRead> reads) {
  if (owner_ != nullptr) {
    owner_->ReadMany(*this, timeout_seconds, reads);
  } else {
    DeviceOperations::ReadMany(timeout_seconds, reads);
  }
}

ListingEnd DeviceIdentity::ListTagScope(std::uint32_t timeout_seconds, std::string_view program,
                                        bool include_system,
                                        const std::function<bool(const SymbolRecord&)>& visit) {
  if (owner_ == nullptr)
    return DeviceOperations::ListTagScope(timeout_seconds, program, include_system, visit);
  return TagDirectoryReader(*owner_, *this, timeout_seconds).ListScope(program, include_system, visit);
}

std::optional<TemplateRecord> DeviceIdentity::ReadTemplate(std::uint32_t timeout_seconds,
                                                           std::uint16_t template_id) {
  if (owner_ == nullptr) return std::nullopt;
  return TagDirectoryReader(*owner_, *this, timeout_seconds).ReadTemplate(template_id);
}

}  // namespace quillmar
