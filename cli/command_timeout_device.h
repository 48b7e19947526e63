// The device operations of one device with the command's --timeout in place of the caller's time-out.
#pragma once

#include <cstdint>
#include <optional>

#include "eip/device_operations.h"

namespace quillmar::cli {

// The request asks every operation with its fixed time-out; a command given --timeout waits
// that long instead. Without one the caller's own time-out is honoured.
class CommandTimeoutDevice final : public DeviceOperations {
 public:
  CommandTimeoutDevice(DeviceOperations& device, std::optional<std::uint32_t> command_timeout_seconds)
      : device_(device), command_timeout_seconds_(command_timeout_seconds) {}

  int ReadAttribute(std::uint32_t timeout_seconds, std::uint8_t service, std::uint16_t class_id,
                    std::uint16_t instance, std::uint16_t attribute, ByteBuffer& response) override;
  int WriteAttribute(std::uint32_t timeout_seconds, std::uint8_t service, std::uint16_t class_id,
                     std::uint16_t instance, std::uint16_t attribute,
                     std::span<const std::uint8_t> data) override;
  int ReadTag(std::uint32_t timeout_seconds, std::string_view tag_name, std::uint16_t element_count,
              ByteBuffer& response) override;
  int WriteTag(std::uint32_t timeout_seconds, std::string_view tag_name,
               std::span<const std::uint8_t> data) override;
  DeviceOutcome LastOutcome() const override { return device_.LastOutcome(); }
  void ReadMany(std::uint32_t timeout_seconds, std::span<DeviceRead> reads) override;
  ListingEnd ListTagScope(std::uint32_t timeout_seconds, std::string_view program, bool include_system,
                          const std::function<bool(const SymbolRecord&)>& visit) override {
    return device_.ListTagScope(TimeoutFor(timeout_seconds), program, include_system, visit);
  }
  std::optional<TemplateRecord> ReadTemplate(std::uint32_t timeout_seconds,
                                             std::uint16_t template_id) override {
    return device_.ReadTemplate(TimeoutFor(timeout_seconds), template_id);
  }

 private:
  std::uint32_t TimeoutFor(std::uint32_t asked) const { return command_timeout_seconds_.value_or(asked); }

  DeviceOperations& device_;
  std::optional<std::uint32_t> command_timeout_seconds_;
};

}  // namespace quillmar::cli
