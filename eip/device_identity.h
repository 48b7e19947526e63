// One discovered device: its identity as it answered the search, and the device operations on it.
#pragma once

#include <cstdint>

#include "eip/device_operations.h"
#include "text/wide_string.h"

namespace quillmar {

class AccessLibrary;

class DeviceIdentity final : public DeviceOperations {
 public:
  explicit DeviceIdentity(AccessLibrary* owner) : owner_(owner) {}

  AccessLibrary* owner() const { return owner_; }
  // Unique within its device list for the program's lifetime: a record of an earlier
  // search is never mistaken for a new one that happens to reuse its memory.
  std::uint64_t key() const { return key_; }

  WideString address;
  std::uint32_t port = 0;
  std::uint32_t vendor_id = 0;
  std::uint32_t device_type = 0;
  std::uint32_t product_code = 0;
  std::uint32_t revision_major = 0;
  std::uint32_t revision_minor = 0;
  std::uint32_t status = 0;
  std::uint32_t serial_number = 0;
  WideString product_name;
  // The socket address the device advertises ("a.b.c.d:port") when it is read elsewhere: a
  // host asked through a gateway or address translation. Empty when it is read where it says.
  WideString advertised;

  int ReadAttribute(std::uint32_t timeout_seconds, std::uint8_t service, std::uint16_t class_id,
                    std::uint16_t instance, std::uint16_t attribute, ByteBuffer& response) override;
  int WriteAttribute(std::uint32_t timeout_seconds, std::uint8_t service, std::uint16_t class_id,
                     std::uint16_t instance, std::uint16_t attribute, std::span<const std::uint8_t> data) override;
  int ReadTag(std::uint32_t timeout_seconds, std::string_view tag_name, std::uint16_t element_count,
              ByteBuffer& response) override;
  int WriteTag(std::uint32_t timeout_seconds, std::string_view tag_name,
               std::span<const std::uint8_t> data) override;
  DeviceOutcome LastOutcome() const override;
  void ReadMany(std::uint32_t timeout_seconds, std::span<DeviceRead> reads) override;
  ListingEnd ListTagScope(std::uint32_t timeout_seconds, std::string_view program, bool include_system,
                          const std::function<bool(const SymbolRecord&)>& visit) override;
  std::optional<TemplateRecord> ReadTemplate(std::uint32_t timeout_seconds,
                                             std::uint16_t template_id) override;

 private:
  friend class DeviceList;
  AccessLibrary* owner_;
  std::uint64_t key_ = 0;
};

}  // namespace quillmar
