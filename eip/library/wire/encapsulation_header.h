// The 24-byte encapsulation header that starts every EtherNet/IP packet, and its commands.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"

namespace quillmar::eip {

enum class EncapsulationCommand : std::uint16_t {
  kNop = 0x0000,
  kListIdentity = 0x0063,
  kRegisterSession = 0x0065,
  kUnRegisterSession = 0x0066,
  kSendRRData = 0x006F,
  kSendUnitData = 0x0070,
};

struct EncapsulationHeader {
  static constexpr std::size_t kSize = 24;

  std::uint16_t command = 0;
  std::uint16_t length = 0;  // bytes of command data after the header
  std::uint32_t sessionHandle = 0;
  std::uint32_t status = 0;
  std::array<std::uint8_t, 8> senderContext{};
  std::uint32_t options = 0;

  void encode(ByteWriter& writer) const;
  // Reads exactly kSize bytes; nullopt when fewer are there.
  static std::optional<EncapsulationHeader> decode(ByteReader& reader);
};

// A whole packet: header plus command data. decode() insists that the length field
// matches the bytes given, so a lying length is an error, not an over-read.
struct EncapsulationPacket {
  EncapsulationHeader header;
  std::vector<std::uint8_t> data;

  // The length field is set from data; data longer than 65535 bytes cannot be framed.
  static std::optional<std::vector<std::uint8_t>> encode(EncapsulationHeader header,
                                                         std::span<const std::uint8_t> data);
  static std::optional<EncapsulationPacket> decode(std::span<const std::uint8_t> bytes);
};

}  // namespace quillmar::eip
