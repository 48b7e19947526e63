// The Identity item of a ListIdentity reply: what a device says about itself and where it listens.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "bytes/byte_writer.h"

namespace quillmar::eip {

struct IdentityItem {
  std::uint16_t encapsulationVersion = 1;
  // The socket address the device advertises, already in host order.
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  std::uint16_t vendorId = 0;
  std::uint16_t deviceType = 0;
  std::uint16_t productCode = 0;
  std::uint8_t revisionMajor = 0;
  std::uint8_t revisionMinor = 0;
  std::uint16_t status = 0;
  std::uint32_t serialNumber = 0;
  std::string productName;  // bytes as received, any values
  std::uint8_t state = 0;

  // The item's data (without the CPF type and length). Fails when the name is longer than
  // its one-byte length field can say.
  bool encode(ByteWriter& writer) const;
  // The item's data must hold every field; bytes after the state byte are tolerated.
  static std::optional<IdentityItem> decode(std::span<const std::uint8_t> data);

  bool operator==(const IdentityItem&) const = default;
};

}  // namespace quillmar::eip
