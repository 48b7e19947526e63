// Hexadecimal number texts: padding to a width, and values wider than it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "text/hex_text.h"

namespace quillmar {
namespace {

TEST(HexText, PadsToTheWidthAndNeverCutsTheValue) {
  struct Case {
    std::uint64_t value;
    int digits;
    std::string expected;
  };
  const Case cases[] = {
      {0x1F, 4, "0x001F"},
      {0, 2, "0x00"},
      {0xABCDEF, 2, "0xABCDEF"},
      {0x12345678, 8, "0x12345678"},
      {0xFEDCBA9876543210u, 16, "0xFEDCBA9876543210"},
      {0xFF, 0, "0xFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, HexText(c.value, c.digits)) << c.expected;
}

}  // namespace
}  // namespace quillmar
