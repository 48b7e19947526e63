// Input bytes of an I/O connection as value table rows: words low byte first, Float on whole DWORDs, history.
#include <gtest/gtest.h>

#include "core/io_input_rows.h"

namespace quillmar {
namespace {

std::u16string Text(const WideString& text) {
  return std::u16string(text.view());
}

TEST(IoInputRows, WordsLowByteFirstWithFloatOnWholeDwordsAndAnOddLastByte) {
  IoInputRows rows;
  // 1.5f is 0x3FC00000: bytes 00 00 C0 3F.
  const std::vector<std::uint8_t> data{0x00, 0x00, 0xC0, 0x3F, 0x34, 0x12, 0x7F};
  rows.Update(data);
  ASSERT_EQ(rows.rows().size(), 4u);
  const auto& first = rows.rows()[0].texts;
  EXPECT_EQ(Text(first.hex), u"0x0000");
  EXPECT_EQ(Text(first.float_text), u"1.500");
  EXPECT_EQ(Text(rows.rows()[1].texts.hex), u"0x3FC0");
  EXPECT_TRUE(rows.rows()[1].texts.float_text.view().empty());  // not at a DWORD start
  EXPECT_EQ(Text(rows.rows()[2].texts.dec), u"4660");
  EXPECT_TRUE(rows.rows()[2].texts.float_text.view().empty());  // only three bytes from here
  EXPECT_EQ(Text(rows.rows()[3].texts.hex), u"0x7F");
  EXPECT_EQ(Text(rows.rows()[3].texts.bin), u"0111 1111");  // as the value table groups them
}

TEST(IoInputRows, HistoryKeepsTheNewestValuesAndANewSizeStartsAfresh) {
  IoInputRows rows;
  for (std::uint8_t i = 0; i < IoInputRows::kHistory + 5; ++i) rows.Update(std::vector<std::uint8_t>{i, 0});
  ASSERT_EQ(rows.rows()[0].history.size(), IoInputRows::kHistory);
  EXPECT_EQ(rows.rows()[0].history.back(), IoInputRows::kHistory + 4);
  EXPECT_EQ(rows.rows()[0].history.front(), 5);
  rows.Update(std::vector<std::uint8_t>{1, 0, 2, 0});
  ASSERT_EQ(rows.rows().size(), 2u);
  EXPECT_EQ(rows.rows()[0].history.size(), 1u);
}

}  // namespace
}  // namespace quillmar
