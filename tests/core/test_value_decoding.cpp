// Tests of decoding answers into row texts, the extremes and percentage, and encoding writes.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "core/request.h"
#include "core/value_decoding.h"
#include "core/value_encoding.h"
#include "tests/core/recording_device.h"

namespace quillmar {
namespace {

// These tests hand raw answer bytes to DecodeRow and compare the cell texts, the row value, the
// extremes and the percentage it returns. The same kind of AddressEntry goes to RowNumbers, which
// gives plain numbers instead of texts. An entry carries its history and extremes from one decode
// to the next, so tests that share one depend on the order of their calls. The later tests go the
// other way: typed cell text passes through ParseCellValue or WriteCellText, and a recording sink
// keeps each write so that its bytes can be compared without a device.
std::string Narrow(const WideString& text) { return text.ToUtf8Bytes(); }

// The expected size is not a field, because ExpectRow derives it from the bytes. For a tag answer
// it includes the type code: C1 00 FF has size 3 although it holds one BOOL.
struct RowCase {
  const char* label;
  ByteBuffer bytes;
  // Copied into AliasData::flags. With 1 an EPath value is read as signed, so 0x80 gives -128;
  // with 0 or 2 it stays 128. Tag answers take their sign from the data type instead.
  std::uint32_t flags;
  const char* hex;
  const char* dec;
  const char* float_text;
  const char* bin;
  double value;
};

// Without reuse each call starts from a fresh entry, so history and extremes hold just this one
// value. Passing the same entry to several calls lets them build up, which the tests of extremes
// and history need.
DecodedRow Decode(const ByteBuffer& bytes, bool epath, const AliasData& alias = {}, AddressEntry* reuse = nullptr) {
  AddressEntry local;
  AddressEntry& entry = reuse ? *reuse : local;
  entry.class_id = 1;
  entry.instance = 2;
  entry.attribute = 3;
  entry.tag_name = WideString(u"Speed");
  entry.response = bytes;
  // Marks the read as successful. With 0, DecodeRow would fill in the name and leave the value
  // cells empty.
  entry.read_status = 1;
  DecodedRow row;
  DecodeRow(entry, epath, alias, row);
  return row;
}

void ExpectRow(const RowCase& c, bool epath) {
  AliasData alias;
  alias.flags = c.flags;
  const DecodedRow row = Decode(c.bytes, epath, alias);
  EXPECT_EQ(Narrow(row.hex), c.hex) << c.label;
  EXPECT_EQ(Narrow(row.dec), c.dec) << c.label;
  EXPECT_EQ(Narrow(row.float_text), c.float_text) << c.label;
  EXPECT_EQ(Narrow(row.bin), c.bin) << c.label;
  // Exact comparison of doubles holds here because each expected value is a whole number that a
  // double represents without rounding.
  EXPECT_EQ(row.value, c.value) << c.label;
  EXPECT_EQ(Narrow(row.size), std::to_string(c.bytes.size())) << c.label;
}

TEST(DecodeRow, EpathAnswersAreOneBigEndianValue) {
  // The length picks the treatment: 1, 2 and 4 bytes form a number, while the 3 and 6 byte cases
  // give a plain dump and the value 0. Signed FF FE is 65534 - 65536 = -2. The pattern 0xFFFFFFFB
  // is a NaN when read as a float, so its float text stays empty.
  const std::vector<RowCase> cases = {
      {"two bytes", {0x12, 0x34}, 0, "0x1234", "4660", "", "0001 0010-0011 0100", 4660},
      {"two bytes signed", {0xFF, 0xFE}, 1, "0xFFFE", "-2", "", "1111 1111-1111 1110", -2},
      {"two bytes unsigned", {0xFF, 0xFE}, 0, "0xFFFE", "65534", "", "1111 1111-1111 1110", 65534},
      {"one byte signed", {0x80}, 1, "0x80", "-128", "", "1000 0000", -128},
      {"one byte", {0x80}, 2, "0x80", "128", "", "1000 0000", 128},
      {"float one", {0x3F, 0x80, 0x00, 0x00}, 0, "0x3F800000", "1065353216", "1.000",
       "0011 1111-1000 0000-0000 0000-0000 0000", 1065353216},
      {"four bytes signed", {0xFF, 0xFF, 0xFF, 0xFB}, 1, "0xFFFFFFFB", "-5", "",
       "1111 1111-1111 1111-1111 1111-1111 1011", -5},
      {"zero", {0, 0, 0, 0}, 0, "0x00000000", "0", "0.000", "0000 0000-0000 0000-0000 0000-0000 0000", 0},
      {"six bytes", {1, 2, 3, 4, 5, 6}, 0, "01 02 03 04-05 06", "", "", "", 0},
      {"six bytes signed", {1, 2, 3, 4, 5, 6}, 1, "01 02 03 04-05 06", "0", "", "", 0},
      {"three bytes", {0xAA, 0xBB, 0xCC}, 0, "AA BB CC", "", "", "", 0},
      {"empty", {}, 0, "", "", "", "", 0},
  };
  for (const auto& c : cases) ExpectRow(c, true);
}

TEST(DecodeRow, TagAnswersAreTypedLittleEndianArrays) {
  const std::vector<RowCase> cases = {
      {"DINT array",
       {0xC4, 0x00, 0x05, 0x00, 0x00, 0x00, 0xFB, 0xFF, 0xFF, 0xFF},
       0,
       "0x00000005, 0xFFFFFFFB",
       "5, -5",
       "",
       "0000 0000-0000 0000-0000 0000-0000 0101, 1111 1111-1111 1111-1111 1111-1111 1011",
       5},
      {"SINT", {0xC2, 0x00, 0xFF}, 0, "0xFF", "-1", "", "1111 1111", -1},
      {"BOOL", {0xC1, 0x00, 0xFF}, 1, "0xFF", "255", "", "1111 1111", 255},
      {"INT",
       {0xC3, 0x00, 0x00, 0x80, 0x01, 0x00},
       0,
       "0x8000, 0x0001",
       "-32768, 1",
       "",
       "1000 0000-0000 0000, 0000 0000-0000 0001",
       -32768},
      {"REAL",
       {0xCA, 0x00, 0x00, 0x00, 0x20, 0x41},
       0,
       "0x41200000",
       "1092616192",
       "10.000",
       "0100 0001-0010 0000-0000 0000-0000 0000",
       10.0},  // Dec shows the pattern, the row value is the number
      {"DWORD (also a packed BOOL array)",
       {0xD3, 0x00, 0x01, 0x02, 0x03, 0x04},
       0,
       "0x04030201",
       "67305985",
       "",
       "0000 0100-0000 0011-0000 0010-0000 0001",
       67305985},
      {"USINT", {0xC6, 0x00, 0xFF}, 0, "0xFF", "255", "", "1111 1111", 255},
      {"UINT", {0xC7, 0x00, 0x01, 0x00}, 0, "0x0001", "1", "", "0000 0000-0000 0001", 1},
      {"UDINT",
       {0xC8, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
       0,
       "0xFFFFFFFF",
       "4294967295",
       "",
       "1111 1111-1111 1111-1111 1111-1111 1111",
       4294967295.0},
      {"LINT",
       {0xC5, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       0,
       "0xFFFFFFFFFFFFFFFE",
       "-2",
       "",
       "1111 1111-1111 1111-1111 1111-1111 1111-1111 1111-1111 1111-1111 1111-1111 1110",
       -2},
      {"ULINT",
       {0xC9, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       0,
       "0xFFFFFFFFFFFFFFFF",
       "18446744073709551615",
       "",
       "1111 1111-1111 1111-1111 1111-1111 1111-1111 1111-1111 1111-1111 1111-1111 1111",
       18446744073709551615.0},
      {"LREAL",
       {0xCB, 0x00, 0, 0, 0, 0, 0, 0, 0x04, 0x40},
       0,
       "0x4004000000000000",
       "4612811918334230528",
       "2.500",
       "0100 0000-0000 0100-0000 0000-0000 0000-0000 0000-0000 0000-0000 0000-0000 0000",
       2.5},
      {"LREAL beyond the plain range",
       {0xCB, 0x00, 0x9C, 0x75, 0x00, 0x88, 0x3C, 0xE4, 0x37, 0x7E},
       0,
       "0x7E37E43C8800759C",
       "9094988921128908188",
       "1.000000e+300",
       "0111 1110-0011 0111-1110 0100-0011 1100-1000 1000-0000 0000-0111 0101-1001 1100",
       1e300},
      {"LWORD",
       {0xD4, 0x00, 1, 0, 0, 0, 0, 0, 0, 0x80},
       0,
       "0x8000000000000001",
       "9223372036854775809",
       "",
       "1000 0000-0000 0000-0000 0000-0000 0000-0000 0000-0000 0000-0000 0000-0000 0001",
       9223372036854775809.0},
      // Anything the table does not decode is shown as its type and a hex dump of the rest.
      {"unknown type", {0xDA, 0x00, 0x01, 0x02, 0x03}, 0, "0x00DA: 01 02 03", "", "", "", 0},
      {"structure", {0xA0, 0x02, 0x34, 0x12, 0x0A, 0x0B, 0x0C}, 0, "0x1234: 0A 0B 0C", "", "", "", 0},
      {"type code only", {0xC4, 0x00}, 0, "", "", "", "", 0},
      {"partial last element",
       {0xC4, 0x00, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00},
       0,
       "0x00000007",
       "7",
       "",
       "0000 0000-0000 0000-0000 0000-0000 0111",
       7},
      {"partial only element", {0xC3, 0x00, 0x07}, 0, "0x00C3: 07", "", "", "", 0},
  };
  for (const auto& c : cases) ExpectRow(c, false);
}

// Every element of an array keeps its place in the Float column, also where it shows no float.
TEST(DecodeRow, FloatColumnKeepsEveryElementsPlace) {
  const struct {
    const char* label;
    ByteBuffer bytes;
    const char* float_text;
  } cases[] = {
      {"1.5, 2e6, -1e-6, 3.25",
       {0xCA, 0x00, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x24, 0xF4, 0x49, 0xBD, 0x37, 0x86, 0xB5, 0x00, 0x00, 0x50,
        0x40},
       "1.500, -, -, 3.250"},
      {"last element without a float",
       {0xCA, 0x00, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x24, 0xF4, 0x49},
       "1.500, -"},
      {"first element without a float",
       {0xCA, 0x00, 0x00, 0x24, 0xF4, 0x49, 0x00, 0x00, 0x50, 0x40},
       "-, 3.250"},
      {"no element with a float", {0xCA, 0x00, 0x00, 0x24, 0xF4, 0x49, 0xBD, 0x37, 0x86, 0xB5}, ""},
      {"DINT 0 and 5", {0xC4, 0x00, 0, 0, 0, 0, 5, 0, 0, 0}, "0.000, -"},
      {"INT elements have no float", {0xC3, 0x00, 0, 0, 5, 0}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Narrow(Decode(c.bytes, false).float_text), c.float_text) << c.label;
}

TEST(DecodeRow, AControllerStringShowsItsTextBesideItsBytes) {
  // Structure marker, handle 0x0FCE, then per element a DINT length and 82 characters (88 bytes).
  ByteBuffer bytes = {0xA0, 0x02, 0xCE, 0x0F, 0x02, 0x00, 0x00, 0x00, 'H', 'i'};
  bytes.resize(4 + 88, 0);
  const std::vector<std::uint8_t> second = {0x03, 0x00, 0x00, 0x00,
                                            'a',  'b',  'c',  'd'};  // "d" is past the length
  bytes.insert(bytes.end(), second.begin(), second.end());
  const DecodedRow row = Decode(bytes, false);
  EXPECT_EQ(Narrow(row.meaning), "\"Hi\", \"abc\"");
  EXPECT_TRUE(Narrow(row.hex).starts_with("0x0FCE: 02 00 00 00-48 69 00 00")) << Narrow(row.hex);
  EXPECT_EQ(Narrow(row.dec), "");
  EXPECT_EQ(row.value, 0.0);
  // A length beyond 82 characters shows no more than the 82 the structure holds.
  ByteBuffer lying = {0xA0, 0x02, 0xCE, 0x0F, 0xFF, 0x00, 0x00, 0x00};
  lying.resize(4 + 88, 'x');
  EXPECT_EQ(Narrow(Decode(lying, false).meaning), "\"" + std::string(82, 'x') + "\"");
}

// The numbers that output for monitoring carries: what the answer holds, not the cell texts.
TEST(RowNumbersOfAnswers, EveryWholeNumberAndNothingElse) {
  const struct {
    const char* label;
    bool epath;
    ByteBuffer bytes;
    std::uint32_t flags;
    std::int32_t read_status;
    std::vector<double> numbers;
  } cases[] = {
      {"EPath UINT", true, {0x12, 0x34}, 0, 1, {4660}},
      {"EPath signed", true, {0xFF, 0xFE}, AliasData::kSignedFlag, 1, {-2}},
      {"EPath of 3 bytes", true, {1, 2, 3}, 0, 1, {}},
      {"failed read", true, {0x12, 0x34}, 0, 0, {}},
      {"INT array, last element cut short", false, {0xC3, 0x00, 0x01, 0x00, 0xFE, 0xFF, 0x07}, 0, 1, {1, -2}},
      {"REAL", false, {0xCA, 0x00, 0x00, 0x00, 0xC0, 0xBF}, 0, 1, {-1.5}},
      {"LINT", false, {0xC5, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 1, {-2}},
      {"LREAL", false, {0xCB, 0x00, 0, 0, 0, 0, 0, 0, 0x04, 0x40}, 0, 1, {2.5}},
      {"structure", false, {0xA0, 0x02, 0x34, 0x12, 0x0A, 0x0B, 0x0C}, 0, 1, {}},
  };
  for (const auto& c : cases) {
    AddressEntry entry;
    entry.class_id = 0x64;  // no standard object: the bytes alone say what the number is
    entry.instance = 1;
    entry.attribute = 1;
    entry.response = c.bytes;
    entry.read_status = c.read_status;
    AliasData alias;
    alias.flags = c.flags;
    EXPECT_EQ(RowNumbers(entry, c.epath, alias), c.numbers) << c.label;
  }
  // A REAL that is not a number stays one; the window's row value counts it as 0.
  AddressEntry nan;
  nan.response = {0xCA, 0x00, 0x00, 0x00, 0xC0, 0x7F};
  nan.read_status = 1;
  const std::vector<double> numbers = RowNumbers(nan, false, {});
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_TRUE(std::isnan(numbers[0]));
  // A standard attribute gives its typed number: the Identity's vendor ID, a UINT in CIP order.
  AddressEntry vendor;
  vendor.service = 0x0E;
  vendor.class_id = 1;
  vendor.instance = 1;
  vendor.attribute = 1;
  vendor.response = {0x34, 0x12};
  vendor.read_status = 1;
  EXPECT_EQ(RowNumbers(vendor, true, {}), std::vector<double>{0x1234});
}

TEST(DecodeRow, NamesAndFailedReads) {
  AddressEntry entry;
  // An id wider than 16 bits with no known class name: the name shows the bare number, whereas
  // class 1 below is padded to two digits and followed by its object name.
  entry.class_id = 0x10001;
  entry.instance = 2;
  entry.attribute = 3;
  entry.response = {1, 2};
  // The response still holds two bytes, which shows that the status and not the presence of data
  // decides whether cells are filled. The history must not receive a value from such a read
  // either.
  entry.read_status = 0;
  DecodedRow row;
  DecodeRow(entry, true, {}, row);
  EXPECT_EQ(Narrow(row.name), "0x10001 / 2 / 3");
  EXPECT_TRUE(row.size.IsEmpty() && row.hex.IsEmpty() && row.percent.IsEmpty() && row.minimum.IsEmpty());
  EXPECT_EQ(entry.history.Count(), 0u);

  // The same entry and row are used again, so the checks also show that DecodeRow replaces the
  // earlier name instead of appending to it.
  entry.class_id = 1;
  entry.read_status = 1;
  DecodeRow(entry, true, {}, row);
  EXPECT_EQ(Narrow(row.name), "0x01 Identity Object / 2 / 3");
  entry.tag_name = WideString(u"Line.Speed");
  // With epath false the name comes from tag_name, although the class, instance and attribute are
  // still set.
  DecodeRow(entry, false, {}, row);
  EXPECT_EQ(Narrow(row.name), "Line.Speed");
}

TEST(DecodeRow, FloatColumnWindow) {
  // Splits the pattern into four bytes, highest first, because a 4 byte EPath answer is read in
  // that order. The cases can then be written as ordinary IEEE 754 patterns.
  const auto float_of = [](std::uint32_t bits) {
    return Narrow(Decode({static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                          static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)},
                         true)
                      .float_text);
  };
  // The column shows magnitudes from 2^-19 up to but not including 2^20, and positive zero.
  // Anything else leaves the cell empty, so an integer whose pattern makes no plausible float does
  // not fill it with noise. With three decimals, 2^-19 (about 0.0000019) still prints as 0.000.
  EXPECT_EQ(float_of(0x49800000), "");                // 1048576.0 = 2^20
  EXPECT_EQ(float_of(0x497FFFF0), "1048575.000");     // 1048575.0
  EXPECT_EQ(float_of(0xC97FFFF0), "-1048575.000");
  EXPECT_EQ(float_of(0x36000000), "0.000");           // 2^-19, the smallest shown
  EXPECT_EQ(float_of(0x35FFFFFF), "");                // just below 2^-19
  EXPECT_EQ(float_of(0x80000000), "");                // negative zero
  EXPECT_EQ(float_of(0x7F800000), "");                // infinity
  EXPECT_EQ(float_of(0x7FC00000), "");                // NaN
  EXPECT_EQ(float_of(0x40490FDB), "3.142");
}

TEST(DecodeRow, TagRealAnswersUseTheSameWindow) {
  // After the type code, 00 00 80 49 is the little-endian form of 0x49800000, the first value
  // above the window. The next line uses 0x497FFFF0, which is still inside it.
  EXPECT_EQ(Narrow(Decode({0xCA, 0x00, 0x00, 0x00, 0x80, 0x49}, false).float_text), "");
  EXPECT_EQ(Narrow(Decode({0xCA, 0x00, 0xF0, 0xFF, 0x7F, 0x49}, false).float_text), "1048575.000");
}

TEST(DecodeRow, ExtremesAndPercent) {
  AddressEntry entry;
  // The extremes include 0 from the start, so a first reading of 7 gives the range 0 to 7 and not
  // 7 to 7.
  DecodedRow row = Decode({0, 7}, true, {}, &entry);
  EXPECT_EQ(Narrow(row.minimum), "0.000");
  EXPECT_EQ(Narrow(row.maximum), "7.000");
  EXPECT_EQ(Narrow(row.percent), "100.0%");
  // Without alias limits the percentage is measured against the extremes seen so far: 3 / 7 =
  // 42.857, shown as 42.9%.
  row = Decode({0, 3}, true, {}, &entry);
  EXPECT_EQ(Narrow(row.percent), "42.9%");
  EXPECT_EQ(entry.history.Count(), 2u);
  EXPECT_EQ(entry.history.Newest(0), 3);

  // Limits from the alias replace the seen extremes as the scale of the percentage. 50 of 0 to 200
  // is 25%, and 0x012C = 300 gives 150% because the result is not clamped.
  AliasData limits;
  limits.minimum = 0;
  limits.maximum = 200;
  EXPECT_EQ(Narrow(Decode({0, 50}, true, limits).percent), "25.0%");
  EXPECT_EQ(Narrow(Decode({0x01, 0x2C}, true, limits).percent), "150.0%");
  limits.minimum = -50;
  limits.maximum = 50;
  limits.flags = 1;
  // Signed 0xFFB0 is -80. On the scale -50 to 50 that is (-80 + 50) / 100 = -30%, so values below
  // the minimum give a negative percentage.
  EXPECT_EQ(Narrow(Decode({0xFF, 0xB0}, true, limits).percent), "-30.0%");  // -80

  AddressEntry negative;
  // The limits -50 and 50 are still set, yet Min and Max show the readings: limits change the
  // percentage alone.
  row = Decode({0xFF, 0xFE}, true, limits, &negative);
  EXPECT_EQ(Narrow(row.minimum), "-2.000");
  EXPECT_EQ(Narrow(row.maximum), "0.000");

  // Nothing decodable still shows the extremes and percentage of the value 0.
  row = Decode({0xD3, 0x00, 0x01}, false);
  EXPECT_EQ(Narrow(row.size), "3");
  EXPECT_EQ(Narrow(row.minimum), "0.000");
  EXPECT_EQ(Narrow(row.maximum), "0.000");
  EXPECT_EQ(Narrow(row.percent), "0.0%");
}

TEST(DecodeRow, HistoryGetsTheRawPatternOfTheFirstElement) {
  AddressEntry entry;
  Decode({0xC4, 0x00, 0xFB, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x00, 0x00}, false, {}, &entry);
  Decode({0x01, 0x02, 0x03}, true, {}, &entry);         // odd length: 0 is pushed
  Decode({0xD3, 0x00, 0x01, 0x02}, false, {}, &entry);  // unknown type: nothing is pushed
  // The three decodes leave two values, -5 from the first and 0 from the second. The count has to
  // be right before Newest(1) is read.
  ASSERT_EQ(entry.history.Count(), 2u);
  EXPECT_EQ(entry.history.Newest(0), 0);
  EXPECT_EQ(entry.history.Newest(1), -5);
}

// Min, Max, Percent and the graph of a tag row follow its data type: a REAL of 3.25 is
// 3.25 (not its pattern 1078984704), a negative DINT is negative.
TEST(DecodeRow, TagRowValuesFollowTheDataType) {
  // Both answers of a case go through one entry: the first sets the extremes and the second is the
  // value measured. The DINT case reads -100 and then -50, so the range is -100 to 0 and the
  // percentage (-50 + 100) / 100 = 50%.
  struct Case {
    const char* label;
    ByteBuffer first, second;
    const char* minimum;
    const char* maximum;
    const char* percent;  // of the second value
    double newest;
  } cases[] = {
      {"REAL", {0xCA, 0x00, 0x00, 0x00, 0x20, 0xC0}, {0xCA, 0x00, 0x00, 0x00, 0x50, 0x40}, "-2.500", "3.250",
       "100.0%", 3.25},
      {"DINT", {0xC4, 0x00, 0x9C, 0xFF, 0xFF, 0xFF}, {0xC4, 0x00, 0xCE, 0xFF, 0xFF, 0xFF}, "-100.000", "0.000",
       "50.0%", -50.0},
      {"INT", {0xC3, 0x00, 0x00, 0x80}, {0xC3, 0x00, 0xFF, 0x7F}, "-32768.000", "32767.000", "100.0%", 32767.0},
      {"REAL NaN counts as 0", {0xCA, 0x00, 0x00, 0x00, 0x80, 0x3F}, {0xCA, 0x00, 0x00, 0x00, 0xC0, 0x7F}, "0.000",
       "1.000", "0.0%", 0.0},
  };
  for (const Case& c : cases) {
    // A fresh entry for each case, otherwise the extremes of the previous data type would widen
    // the range of the next.
    AddressEntry entry;
    Decode(c.first, false, {}, &entry);
    const DecodedRow row = Decode(c.second, false, {}, &entry);
    EXPECT_EQ(Narrow(row.minimum), c.minimum) << c.label;
    EXPECT_EQ(Narrow(row.maximum), c.maximum) << c.label;
    EXPECT_EQ(Narrow(row.percent), c.percent) << c.label;
    EXPECT_EQ(entry.history.Newest(0), c.newest) << c.label;
  }
}

TEST(HexDump, GroupsOfSixteen) {
  // Each byte equals its own index, so the dump shows directly where a separator falls: a blank
  // between bytes, a dash after four, two blanks after sixteen, and nothing after the last byte.
  const auto dump = [](std::size_t count) {
    ByteBuffer bytes;
    for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
    WideString text;
    AppendHexDump(bytes, text);
    return Narrow(text);
  };
  EXPECT_EQ(dump(20), "00 01 02 03-04 05 06 07-08 09 0A 0B-0C 0D 0E 0F  10 11 12 13");
  EXPECT_EQ(dump(16), "00 01 02 03-04 05 06 07-08 09 0A 0B-0C 0D 0E 0F");
  EXPECT_EQ(dump(4), "00 01 02 03");
  EXPECT_EQ(dump(8), "00 01 02 03-04 05 06 07");
  EXPECT_EQ(dump(0), "");
  // Sixteen bytes take 47 characters plus two blanks, so byte 16 starts at 49. Byte 30 is the
  // fourteenth after it, at 49 + 14 * 3 = 91, which puts the second wide gap into the compared
  // part.
  EXPECT_EQ(dump(33).substr(91), "1E 1F  20");
}

TEST(CellValueParsing, ColumnsReadTheirNotation) {
  // The result is a 32 bit pattern whatever the column: -5 in Dec becomes 2^32 - 5 = 0xFFFFFFFB,
  // and 1 in Float becomes 0x3F800000. Columns that hold no editable number give nullopt.
  struct Case {
    ValueColumn column;
    std::u16string text;
    std::optional<std::uint32_t> expected;
  };
  // ParseCellValue is lenient: it skips leading blanks, ignores text after the number and turns a
  // float that is too large into infinity. WriteCellText is stricter and refuses 12abc and 1e39,
  // as the write tests below show.
  const std::vector<Case> cases = {
      {kHexColumn, u"0x10", 16},
      {kHexColumn, u"ff", 255},
      {kHexColumn, u"0XfF", 255},
      {kHexColumn, u" 1a zz", 26},
      {kHexColumn, u"xyz", std::nullopt},
      {kDecColumn, u"abc", std::nullopt},
      {kDecColumn, u"", std::nullopt},
      {kDecColumn, u"1234", 1234},
      {kDecColumn, u"-1", 0xFFFFFFFFu},
      {kDecColumn, u"-5", 0xFFFFFFFBu},
      {kDecColumn, u"12abc", 12},
      {kFloatColumn, u"1", 0x3F800000u},
      {kFloatColumn, u"-2.5", 0xC0200000u},
      {kFloatColumn, u"10.0 V", 0x41200000u},
      {kFloatColumn, u"1e50", 0x7F800000u},
      {kFloatColumn, u"-1e999", 0xFF800000u},
      {kFloatColumn, u"1e-999", 0u},
      {kFloatColumn, u".5", 0x3F000000u},
      {kFloatColumn, u"x1", std::nullopt},
      {kFloatColumn, u"", std::nullopt},
      {kSizeColumn, u"5", std::nullopt},
      {kAliasColumn, u"5", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseCellValue(c.column, c.text), c.expected)
        << c.column << " " << std::string(c.text.begin(), c.text.end());
  }
}

// The fixture fakes only the answer. The Request and its entry list are real, so WriteCellText
// looks up rows as it would after a read.
class EncodeWriteTest : public ::testing::Test {
 protected:
  // One entry with the given answer in the given form.
  void Prepare(bool epath, const ByteBuffer& answer, int read_status = 1) {
    RequestFields fields;
    fields.service = WideString(u"14");
    fields.class_text = WideString(u"1");
    fields.instance = WideString(u"1");
    fields.attribute = WideString(u"1");
    fields.tag = WideString(u"Speed");
    fields.epath_form = epath;
    // The number of leading blanks grows with each call, so the text differs from the previous one
    // while the count itself remains 1.
    fields.count = WideString(std::u16string(++rebuilds_, u' ') + u"1");  // a new text forces a rebuild
    request_.TakeRequest(fields);
    // Entries are touched under the request's lock. The guard ends with Prepare, before a test
    // passes the request to WriteCellText.
    std::lock_guard guard(request_.lock());
    // The planted answer decides how a later write is encoded: its length for the EPath form, its
    // type code for the tag form.
    request_.entry(0).response = answer;
    request_.entry(0).read_status = read_status;
  }

  Request request_;
  // Keeps its writes across Prepare calls, so a test that loops over cases has to clear it.
  testing::RecordingWriteSink sink_;
  std::size_t rebuilds_ = 0;
};

ByteBuffer Counting(std::size_t count) {
  ByteBuffer bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  return bytes;
}

// Every case either writes exactly the expected bytes or writes nothing and says why.
TEST_F(EncodeWriteTest, TextBecomesTheBytesOfTheRowOrAReason) {
  constexpr auto kMsb = EPathByteOrder::kMostSignificantFirst;
  constexpr auto kCip = EPathByteOrder::kCip;
  struct Case {
    const char* label;
    bool epath;
    ByteBuffer answer;
    ValueColumn column;
    std::u16string text;
    EPathByteOrder order;
    ByteBuffer expected;                  // written when there is no refusal
    std::optional<StatusMessage> refusal;
  };
  const ByteBuffer dump32 = Counting(32);
  const std::u16string typed32 =
      u"00 01 02 03-04 05 06 07-08 09 0A 0B-0C 0D 0E 0F  10 11 12 13-14 15 16 17-18 19 1A 1B-1C 1D 1E 1F";
  const std::vector<Case> cases = {
      {"2 bytes, Hex 0x10", true, {0, 0}, kHexColumn, u"0x10", kMsb, {0x00, 0x10}, {}},
      {"1 byte takes no more than 8 bits",
       true,
       {0},
       kHexColumn,
       u"1234",
       kMsb,
       {},
       StatusMessage(kTextValueTooWide, 1)},
      {"Dec 70000 on 2 bytes",
       true,
       {0, 0},
       kDecColumn,
       u"70000",
       kMsb,
       {},
       StatusMessage(kTextValueTooWide, 2)},
      {"Hex 0x12345 on 2 bytes",
       true,
       {0, 0},
       kHexColumn,
       u"0x12345",
       kMsb,
       {},
       StatusMessage(kTextValueTooWide, 2)},
      {"a number beyond 64 bits",
       true,
       {0, 0, 0, 0},
       kDecColumn,
       u"99999999999999999999999",
       kMsb,
       {},
       StatusMessage(kTextValueTooWide, 4)},
      {"Dec 65535 on 2 bytes", true, {0, 0}, kDecColumn, u"65535", kMsb, {0xFF, 0xFF}, {}},
      {"Dec -32768 on 2 bytes", true, {0, 0}, kDecColumn, u"-32768", kMsb, {0x80, 0x00}, {}},
      {"Dec -32769 on 2 bytes",
       true,
       {0, 0},
       kDecColumn,
       u"-32769",
       kMsb,
       {},
       StatusMessage(kTextValueTooWide, 2)},
      {"Dec 4294967295 on 4 bytes",
       true,
       {0, 0, 0, 0},
       kDecColumn,
       u"4294967295",
       kMsb,
       {0xFF, 0xFF, 0xFF, 0xFF},
       {}},
      {"Dec 4294967296 on 4 bytes",
       true,
       {0, 0, 0, 0},
       kDecColumn,
       u"4294967296",
       kMsb,
       {},
       StatusMessage(kTextValueTooWide, 4)},
      {"text after the number", true, {0, 0}, kDecColumn, u"12abc", kMsb, {}, kTextMoreThanANumber},
      {"blanks after the number", true, {0, 0}, kDecColumn, u" 12 ", kMsb, {0x00, 0x0C}, {}},
      {"2 bytes typed as pairs", true, {0, 0}, kHexColumn, u"12 34", kMsb, {0x12, 0x34}, {}},
      {"3 bytes typed as pairs on 2",
       true,
       {0, 0},
       kHexColumn,
       u"12 34 56",
       kMsb,
       {},
       StatusMessage(kTextWrongByteCount, 3, 2)},
      {"Float on 2 bytes",
       true,
       {0, 0},
       kFloatColumn,
       u"1.5",
       kMsb,
       {},
       StatusMessage(kTextFloatNeedsFourBytes, 2)},
      {"Float beyond a REAL", true, {0, 0, 0, 0}, kFloatColumn, u"1e39", kMsb, {}, kTextFloatOutOfRange},
      {"Float infinity as typed",
       true,
       {0, 0, 0, 0},
       kFloatColumn,
       u"-inf",
       kMsb,
       {0xFF, 0x80, 0x00, 0x00},
       {}},
      {"Float tiny rounds to 0", true, {0, 0, 0, 0}, kFloatColumn, u"1e-999", kMsb, {0, 0, 0, 0}, {}},
      {"4 bytes", true, {0, 0, 0, 0}, kHexColumn, u"11223344", kMsb, {0x11, 0x22, 0x33, 0x44}, {}},
      {"2 bytes in CIP order", true, {0, 0}, kHexColumn, u"1234", kCip, {0x34, 0x12}, {}},
      {"4 bytes Dec in CIP order", true, {0, 0, 0, 0}, kDecColumn, u"1", kCip, {1, 0, 0, 0}, {}},
      {"32 bytes as the Hex column shows them",
       true,
       ByteBuffer(32, 0),
       kHexColumn,
       typed32,
       kMsb,
       dump32,
       {}},
      {"3 bytes, blanks and dashes anywhere",
       true,
       {0, 0, 0},
       kHexColumn,
       u"A-bc d 0 1 ",
       kMsb,
       {0xAB, 0xCD, 0x01},
       {}},
      {"31 of 32 bytes",
       true,
       ByteBuffer(32, 0),
       kHexColumn,
       typed32.substr(0, typed32.size() - 3),
       kMsb,
       {},
       StatusMessage(kTextWrongByteCount, 31, 32)},
      {"33 of 32 bytes",
       true,
       ByteBuffer(32, 0),
       kHexColumn,
       typed32 + u" 20",
       kMsb,
       {},
       StatusMessage(kTextWrongByteCount, 33, 32)},
      {"odd digit count", true, {0, 0, 0}, kHexColumn, u"123", kMsb, {}, kTextNotHexDump},
      {"not a hex digit", true, {0, 0, 0}, kHexColumn, u"01 02 0G", kMsb, {}, kTextNotHexDump},
      {"3 bytes in the Dec column", true, {0, 0, 0}, kDecColumn, u"5", kMsb, {}, kTextUseHexColumn},
      {"not a number", true, {0, 0}, kDecColumn, u"abc", kMsb, {}, kTextNotANumber},
      {"empty answer", true, {}, kHexColumn, u"", kMsb, {}, kTextReadFirst},
      {"failed read", true, {0, 0}, kHexColumn, u"10", kMsb, {}, kTextReadFirst},
      {"BOOL", false, {0xC1, 0x00, 0x01}, kDecColumn, u"1", kMsb, {0xC1, 0x00, 0x01, 0x00, 0x01}, {}},
      {"BOOL takes 0 or 1",
       false,
       {0xC1, 0x00, 0x01},
       kHexColumn,
       u"2",
       kMsb,
       {},
       StatusMessage(kTextValueOutsideType, 1)},
      {"SINT 127", false, {0xC2, 0x00, 0x01}, kDecColumn, u"127", kMsb, {0xC2, 0x00, 0x01, 0x00, 0x7F}, {}},
      {"SINT 128",
       false,
       {0xC2, 0x00, 0x01},
       kDecColumn,
       u"128",
       kMsb,
       {},
       StatusMessage(kTextValueOutsideType, 1)},
      {"SINT pattern 0xFF",
       false,
       {0xC2, 0x00, 0x01},
       kHexColumn,
       u"FF",
       kMsb,
       {0xC2, 0x00, 0x01, 0x00, 0xFF},
       {}},
      {"INT 40000",
       false,
       {0xC3, 0x00, 0x01, 0x00},
       kDecColumn,
       u"40000",
       kMsb,
       {},
       StatusMessage(kTextValueOutsideType, 2)},
      {"DINT cell of three elements writes the first",
       false,
       {0xC4, 0x00, 1, 0, 0, 0},
       kDecColumn,
       u"5, 2, 3",
       kMsb,
       {0xC4, 0x00, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00},
       {}},
      {"REAL beyond its range",
       false,
       {0xCA, 0x00, 0, 0, 0, 0},
       kFloatColumn,
       u"-3.5e38",
       kMsb,
       {},
       kTextFloatOutOfRange},
      {"INT in the Float column",
       false,
       {0xC3, 0x00, 0x01, 0x00},
       kFloatColumn,
       u"1",
       kMsb,
       {},
       StatusMessage(kTextFloatNeedsFourBytes, 2)},
      {"SINT", false, {0xC2, 0x00, 0x01}, kDecColumn, u"-1", kMsb, {0xC2, 0x00, 0x01, 0x00, 0xFF}, {}},
      {"INT",
       false,
       {0xC3, 0x00, 0x01, 0x00},
       kHexColumn,
       u"1234",
       kMsb,
       {0xC3, 0x00, 0x01, 0x00, 0x34, 0x12},
       {}},
      {"DINT",
       false,
       {0xC4, 0x00},
       kHexColumn,
       u"11223344",
       kMsb,
       {0xC4, 0x00, 0x01, 0x00, 0x44, 0x33, 0x22, 0x11},
       {}},
      {"REAL",
       false,
       {0xCA, 0x00, 0, 0, 0, 0},
       kFloatColumn,
       u"10",
       kMsb,
       {0xCA, 0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x41},
       {}},
      {"DWORD",
       false,
       {0xD3, 0x00, 0, 0, 0, 0},
       kHexColumn,
       u"80000001",
       kMsb,
       {0xD3, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x80},
       {}},
      {"UINT 40000",
       false,
       {0xC7, 0x00, 0, 0},
       kDecColumn,
       u"40000",
       kMsb,
       {0xC7, 0x00, 0x01, 0x00, 0x40, 0x9C},
       {}},
      {"unknown type", false, {0xDA, 0x00, 0x01}, kHexColumn, u"5", kMsb, {}, kTextTypeNotWritable},
      {"structure", false, {0xA0, 0x02, 0xCE, 0x0F, 0}, kHexColumn, u"5", kMsb, {}, kTextTypeNotWritable},
      {"LINT (8 bytes do not fit a cell's number)",
       false,
       {0xC5, 0x00, 0, 0, 0, 0, 0, 0, 0, 0},
       kDecColumn,
       u"5",
       kMsb,
       {},
       kTextTypeNotWritable},
      {"no type code", false, {0xC4}, kHexColumn, u"5", kMsb, {}, kTextTypeNotWritable},
      {"tag not a number", false, {0xC4, 0x00, 0, 0, 0, 0}, kFloatColumn, u"x", kMsb, {}, kTextNotANumber},
  };
  for (const auto& c : cases) {
    const bool failed_read = std::string_view(c.label) == "failed read";
    Prepare(c.epath, c.answer, failed_read ? 0 : 1);
    sink_.writes.clear();
    const std::optional<StatusMessage> refusal = WriteCellText(request_, 0, c.column, c.text, c.order, sink_);
    EXPECT_EQ(refusal, c.refusal) << c.label;
    const std::vector<ByteBuffer> written = c.refusal ? std::vector<ByteBuffer>{} : std::vector<ByteBuffer>{c.expected};
    std::vector<ByteBuffer> sent;
    for (const PendingWrite& write : sink_.writes) sent.push_back(write.data);
    EXPECT_EQ(sent, written) << c.label;
  }
}

TEST_F(EncodeWriteTest, TheWriteCarriesItsAddressAndList) {
  Prepare(true, {0, 0});
  // Prepare builds a list with one entry, so row 1 does not exist. The size check further down
  // also proves that this refused call recorded nothing.
  EXPECT_EQ(WriteCellText(request_, 1, kHexColumn, u"10", EPathByteOrder::kMostSignificantFirst, sink_),
            std::optional<StatusMessage>(kTextRowGone));
  ASSERT_EQ(WriteCellText(request_, 0, kHexColumn, u"0x10", EPathByteOrder::kMostSignificantFirst, sink_),
            std::nullopt);
  ASSERT_EQ(sink_.writes.size(), 1u);
  const PendingWrite& write = sink_.writes[0];
  // The ids are the numbers parsed from the request's text fields, so the write can be sent
  // without looking at the row again.
  EXPECT_EQ(std::tie(write.row, write.class_id, write.instance, write.attribute), std::make_tuple(0u, 1u, 1u, 1u));
  // Ties the write to the list it was typed into. If the list is rebuilt before the write is
  // carried out, the generations differ and the write can be dropped instead of reaching another
  // address.
  EXPECT_EQ(write.list_generation, request_.generation());
  EXPECT_TRUE(write.epath_form);
  EXPECT_EQ(write.data, (ByteBuffer{0x00, 0x10}));
}

}  // namespace
}  // namespace quillmar
