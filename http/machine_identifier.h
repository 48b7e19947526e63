// A short text that names this machine to the maker's services without revealing anything about it.
#pragma once

#include <array>
#include <cstdint>

#include "text/wide_string.h"

namespace quillmar {

// Eight bytes shown as four groups of four hexadecimal digits: byte 0 is the format
// number, bytes 1 to 5 one-byte digests of stable properties of the machine, byte 6 the
// purpose of the text and byte 7 a check byte. Only digests leave the machine, never the
// properties themselves.
class MachineIdentifier {
 public:
  static constexpr std::uint8_t kFormat = 16;
  static constexpr std::uint8_t kPurposeProblemReport = 2;
  static constexpr std::uint8_t kPurposeUpdateQuery = 4;

  // The identifier of the machine the program runs on.
  static WideString ForThisMachine(std::uint8_t purpose);
  // The identifier made of the five digests: each group is the little-endian word of two
  // bytes printed high byte first, so the first group ends in "10" and the last one
  // shows the check byte and the purpose.
  static WideString FromDigests(const std::array<std::uint8_t, 5>& digests, std::uint8_t purpose);
  // One byte that stands for a property text.
  static std::uint8_t Digest(std::string_view property);
};

}  // namespace quillmar
