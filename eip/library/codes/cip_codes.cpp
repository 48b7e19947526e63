// Look-ups in the CIP code tables, with the raw value as the text of a code they do not hold.
#include "eip/library/codes/cip_codes.h"

#include <cstdio>

namespace quillmar::cip {

std::optional<std::string_view> findCodeText(std::span<const CodeText> table, std::uint32_t code) {
  for (const CodeText& row : table) {
    if (row.code == code) return row.text;
  }
  return std::nullopt;
}

std::string codeText(std::span<const CodeText> table, std::uint32_t code) {
  if (const auto text = findCodeText(table, code)) return std::string(*text);
  char raw[16];
  std::snprintf(raw, sizeof raw, "0x%02X", static_cast<unsigned>(code));
  return raw;
}

std::string generalStatusText(std::uint8_t status) {
  if (const auto text = findCodeText(kGeneralStatusTexts, status)) return std::string(*text);
  char raw[24];
  std::snprintf(raw, sizeof raw, "Unknown (0x%02X)", static_cast<unsigned>(status));
  return raw;
}

std::optional<std::string_view> extendedStatusText(std::uint8_t generalStatus, std::uint16_t word) {
  switch (generalStatus) {
    case kConnectionFailure:
      return findCodeText(kConnectionManagerExtendedTexts, word);
    case kGeneralError:
      return findCodeText(kTagServiceExtendedTexts, word);
    default:
      return std::nullopt;
  }
}

std::string encapsulationStatusText(std::uint32_t status) {
  if (const auto text = findCodeText(kEncapsulationStatusTexts, status)) return std::string(*text);
  char raw[32];
  std::snprintf(raw, sizeof raw, "Unknown (0x%04X)", static_cast<unsigned>(status));
  return raw;
}

}  // namespace quillmar::cip
