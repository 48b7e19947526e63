// The device operations of one device with the command's --timeout in place of the caller's time-out.
#include "cli/command_timeout_device.h"

namespace quillmar::cli {

int CommandTimeoutDevice::ReadAttribute(std::uint32_t timeout_seconds, std::uint8_t service,
                                        std::uint16_t class_id, std::uint16_t instance,
                                        std::uint16_t attribute, ByteBuffer& response) {
  return device_.ReadAttribute(TimeoutFor(timeout_seconds), service, class_id, instance, attribute, response);
}

int CommandTimeoutDevice::WriteAttribute(std::uint32_t timeout_seconds, std::uint8_t service,
                                         std::uint16_t class_id, std::uint16_t instance,
                                         std::uint16_t attribute, std::span<const std::uint8_t> data) {
  return device_.WriteAttribute(TimeoutFor(timeout_seconds), service, class_id, instance, attribute, data);
}

int CommandTimeoutDevice::ReadTag(std::uint32_t timeout_seconds, std::string_view tag_name,
                                  std::uint16_t element_count, ByteBuffer& response) {
  return device_.ReadTag(TimeoutFor(timeout_seconds), tag_name, element_count, response);
}

int CommandTimeoutDevice::WriteTag(std::uint32_t timeout_seconds, std::string_view tag_name,
                                   std::span<const std::uint8_t> data) {
  return device_.WriteTag(TimeoutFor(timeout_seconds), tag_name, data);
}

void CommandTimeoutDevice::ReadMany(std::uint32_t timeout_seconds, std::span<DeviceRead> reads) {
  device_.ReadMany(TimeoutFor(timeout_seconds), reads);
}

}  // namespace quillmar::cli
