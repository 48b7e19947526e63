// Numbers as "0x" and upper-case hexadecimal digits, zero-padded to a width.
#include "text/hex_text.h"

#include <cinttypes>
#include <cstdio>

namespace quillmar {

std::string HexText(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*" PRIX64, digits, value);
  return text;
}

}  // namespace quillmar
