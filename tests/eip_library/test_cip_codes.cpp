// The CIP code tables: texts of known codes, raw values of unknown ones, the data types from C and C++.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "eip/library/api/cip_data_types.h"
#include "eip/library/codes/cip_codes.h"

// Compiled as C in cip_data_types_from_c.c, so that the public header stays plain C.
extern "C" int cDataTypeWidth(uint16_t code);
extern "C" int cDataTypeCodeNamed(const char* name);

namespace quillmar::testing {
namespace {

using namespace quillmar::cip;

TEST(CipCodes, KnownCodesGiveTheirTextUnknownOnesTheirRawValue) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {codeText(kServiceTexts, 0x0E), "Get Attribute Single"},
      {codeText(kServiceTexts, 0x52), "Unconnected Send"},
      {codeText(kServiceTexts, 0x22), "0x22"},
      {codeText(kServiceTexts, 0x8E), "0x8E"},  // a reply code is not a service
      {codeText(kClassTexts, 0x06), "Connection Manager Service"},
      {codeText(kClassTexts, 0x02), "0x02"},
      {codeText(kClassTexts, 0x101), "0x101"},
      {codeText(kClassTexts, 0x10001), "0x10001"},
      {codeText(kSegmentTypeTexts, 0x21), "Logical Class (16-bit)"},
      {codeText(kSegmentTypeTexts, 0x91), "ANSI Extended Symbol"},
      {codeText(kSegmentTypeTexts, 0x00), "0x00"},
      {generalStatusText(0x00), "Success"},
      {generalStatusText(0x06), "Partial transfer"},
      {generalStatusText(0x14), "Attribute not supported"},
      {generalStatusText(0xFF), "General error"},
      {generalStatusText(0x2A), "Unknown (0x2A)"},
      {generalStatusText(0xFE), "Unknown (0xFE)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
  EXPECT_FALSE(findCodeText(kServiceTexts, 0x22).has_value());
}

TEST(CipCodes, EveryTableHoldsEachCodeOnce) {
  for (std::span<const CodeText> table :
       {std::span<const CodeText>(kServiceTexts), std::span<const CodeText>(kClassTexts),
        std::span<const CodeText>(kSegmentTypeTexts), std::span<const CodeText>(kGeneralStatusTexts)}) {
    std::set<std::uint32_t> codes;
    for (const CodeText& row : table) EXPECT_TRUE(codes.insert(row.code).second) << row.text;
  }
  std::set<std::uint16_t> types;
  std::set<std::string> names;
  for (const CipDataType& type : cipDataTypes) {
    EXPECT_TRUE(types.insert(type.code).second && names.insert(type.name).second) << type.name;
  }
}

TEST(CipDataTypes, LookUpByCodeAndByNameFromCAndCxx) {
  struct Case {
    std::uint16_t code;
    const char* name;
    int width;  // 0: not in the table
    bool isSigned;
  };
  const std::vector<Case> cases = {
      {0xC1, "BOOL", 1, false},   {0xC2, "SINT", 1, true},   {0xC3, "INT", 2, true},
      {0xC4, "DINT", 4, true},    {0xC5, "LINT", 8, true},   {0xC7, "UINT", 2, false},
      {0xCA, "REAL", 4, false},   {0xCB, "LREAL", 8, false}, {0xD3, "DWORD", 4, false},
      {0xC9, "ULINT", 8, false},  {0xD4, "LWORD", 8, false}, {0xDA, "STRING", 0, false},
      {0x01C4, "dint", 0, false},  // the high byte counts too; names are upper case
  };
  for (const Case& c : cases) {
    const CipDataType* byCode = cipDataTypeOf(c.code);
    const CipDataType* byName = cipDataTypeNamed(c.name);
    EXPECT_EQ(cDataTypeWidth(c.code), c.width) << c.name;
    if (c.width == 0) {
      EXPECT_EQ(byCode, nullptr) << c.name;
      EXPECT_EQ(byName, nullptr) << c.name;
      EXPECT_EQ(cDataTypeCodeNamed(c.name), 0) << c.name;
      continue;
    }
    ASSERT_NE(byCode, nullptr) << c.name;
    EXPECT_EQ(byName, byCode) << c.name;
    EXPECT_EQ(cDataTypeCodeNamed(c.name), c.code) << c.name;
    EXPECT_EQ(byCode->width, c.width) << c.name;
    EXPECT_EQ(byCode->isSigned != 0, c.isSigned) << c.name;
  }
  EXPECT_EQ(cipDataTypeNamed(nullptr), nullptr);
}

}  // namespace
}  // namespace quillmar::testing
