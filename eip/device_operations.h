// The four explicit-messaging operations on one device, as the viewer core calls them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "eip/device_outcome.h"

namespace quillmar {

// An owned byte buffer; its size is the length of the answer or of the pending write.
using ByteBuffer = std::vector<std::uint8_t>;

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
  // Why the calling thread's last operation on this object ended as it did; kNoReason
  // where the implementation cannot say.
  virtual DeviceOutcome LastOutcome() const { return {}; }
};

}  // namespace quillmar
