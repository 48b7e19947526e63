// The four explicit-messaging operations on one device, as the viewer core calls them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "eip/byte_buffer.h"
#include "eip/device_outcome.h"
#include "eip/tag_directory_reader.h"

namespace quillmar {

// One read of a run handed to ReadMany: an EPath read (service, class, instance, attribute)
// or a tag read (name in the locale's narrow encoding, element count), and its outcome.
struct DeviceRead {
  bool tag = false;
  std::uint8_t service = 0;
  std::uint16_t class_id = 0;
  std::uint16_t instance = 0;
  std::uint16_t attribute = 0;
  std::string tag_name;
  std::uint16_t element_count = 0;
  // Out: what ReadAttribute or ReadTag would have returned and left in its response, and why
  // it failed as far as the device or the library said.
  int result = 0;
  ByteBuffer response;
  DeviceOutcome outcome;
};

// The implementation adds the device's address and port; callers pass the address fields
// already cut to their wire widths. Results are 1 for success and 0 for failure. A read
// that fails leaves the response holding 5000 zero bytes, so callers must look at the result.
// Answers are kept up to 5000 bytes for EPath reads and 65 535 for tag reads.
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

  // A controller's tag directory: one scope's list entry by entry (empty program: the
  // controller's), and one template. A device without one (this default) offers neither.
  virtual ListingEnd ListTagScope(std::uint32_t timeout_seconds, std::string_view program,
                                  bool include_system,
                                  const std::function<bool(const SymbolRecord&)>& visit) {
    (void)timeout_seconds, (void)program, (void)include_system, (void)visit;
    return {.kind = ListingEnd::Kind::kNotOffered, .reason = {}, .entries = 0};
  }
  virtual std::optional<TemplateRecord> ReadTemplate(std::uint32_t timeout_seconds,
                                                     std::uint16_t template_id) {
    (void)timeout_seconds, (void)template_id;
    return std::nullopt;
  }

  // Reads them all, each with the result and response its own ReadAttribute or ReadTag
  // would give. This one reads them one by one; a device that can carry several reads in
  // one message does so instead.
  virtual void ReadMany(std::uint32_t timeout_seconds, std::span<DeviceRead> reads) {
    for (DeviceRead& read : reads) {
      read.result = read.tag ? ReadTag(timeout_seconds, read.tag_name, read.element_count, read.response)
                             : ReadAttribute(timeout_seconds, read.service, read.class_id, read.instance,
                                             read.attribute, read.response);
      read.outcome = read.result ? DeviceOutcome::Success() : LastOutcome();
    }
  }
};

}  // namespace quillmar
