// The four explicit-messaging operations on one device, as the viewer core calls them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "eip/byte_buffer.h"

namespace quillmar {

// The implementation adds the device's address and port; callers pass the address fields
// already cut to their wire widths. Results are 1 for success and 0 for failure. A read
// that fails leaves the response holding 5000 zero bytes, so callers must look at the result.
class DeviceOperations {
 public:
  virtual ~DeviceOperations() = default;

  virtual int ReadAttribute(std::uint32_t timeout_seconds, std::uint8_t service, std::uint16_t class_id,
                            std::uint16_t instance, std::uint16_t attribute, ByteBuffer& response) = 0;
  virtual int WriteAttribute(std::uint32_t timeout_seconds, std::uint8_t service, std::uint16_t class_id,
                             std::uint16_t instance, std::uint16_t attribute,
                             std::span<const std::uint8_t> data) = 0;
  // The tag name is in the locale's narrow encoding.
  virtual int ReadTag(std::uint32_t timeout_seconds, std::string_view tag_name, std::uint16_t element_count,
                      ByteBuffer& response) = 0;
  virtual int WriteTag(std::uint32_t timeout_seconds, std::string_view tag_name,
                       std::span<const std::uint8_t> data) = 0;
};

}  // namespace quillmar
