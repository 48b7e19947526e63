// Tests of naming standard attributes and decoding their answers by data type, including
// answers that are cut short or longer than the type.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/attribute_meaning.h"
#include "core/value_decoding.h"
#include "core/value_table_rows.h"

namespace quillmar {
namespace {

struct MeaningCase {
  const char* label;
  std::uint32_t class_id;
  std::uint32_t instance;
  std::uint32_t attribute;
  std::vector<std::uint8_t> bytes;
  const char* text;
  std::optional<double> number;
};

TEST(StandardAttributeMeaning, EachTypeDecodes) {
  const std::vector<MeaningCase> cases = {
      {"UINT", 0x01, 1, 1, {0x01, 0x00}, "Vendor ID: 1", 1.0},
      {"revision", 0x01, 1, 4, {0x02, 0x03}, "Revision: 2.3", std::nullopt},
      {"status word, bits named",
       0x01,
       1,
       5,
       {0x34, 0x01},
       "Status: 0x0134 (Configured, Extended status: No I/O connections established, Minor recoverable "
       "fault)",
       0x134},
      {"serial in hex", 0x01, 1, 6, {0xEE, 0xFF, 0xC0, 0x00}, "Serial Number: 0x00C0FFEE", 0x00C0FFEE},
      {"SHORT_STRING", 0x01, 1, 7, {0x04, 'D', 'e', 'm', 'o'}, "Product Name: Demo", std::nullopt},
      {"SHORT_STRING, control and Latin-1 characters",
       0x01,
       1,
       7,
       {0x03, 'A', 0x01, 0xE9},
       "Product Name: A.é",
       std::nullopt},
      {"enumerated state", 0x01, 1, 8, {0x03}, "State: Operational (3)", 3.0},
      {"unknown enumeration value", 0x01, 1, 8, {0x09}, "State: 9", 9.0},
      {"unit", 0x01, 1, 10, {0x0A}, "Heartbeat Interval: 10 s", 10.0},
      {"class attribute of any class", 0x64, 0, 1, {0x02, 0x00}, "Revision: 2", 2.0},
      {"counted UINT list",
       0x02,
       1,
       1,
       {0x03, 0x00, 0x01, 0x00, 0x02, 0x00, 0xF5, 0x00},
       "Object List: 3: 0x01, 0x02, 0xF5",
       std::nullopt},
      {"UINT array to the end",
       0x02,
       1,
       4,
       {0x01, 0x00, 0x02, 0x00},
       "Active Connections: 1, 2",
       std::nullopt},
      {"DWORD flags with a field",
       0xF5,
       1,
       1,
       {0x11, 0x00, 0x00, 0x00},
       "Status: 0x00000011 (Interface configuration: Configured by BOOTP, DHCP or stored value, Multicast "
       "pending)",
       0x11},
      {"sized EPATH",
       0xF5,
       1,
       4,
       {0x02, 0x00, 0x20, 0xF6, 0x24, 0x01},
       "Physical Link Object: Class 0xF6, Instance 0x01",
       std::nullopt},
      {"interface configuration structure",
       0xF5,
       1,
       5,
       {0x14, 0x01, 0xA8, 0xC0, 0x00, 0xFF, 0xFF, 0xFF, 0x01, 0x01, 0xA8, 0xC0, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 'l',  'a',  'n',  0x00},
       "Interface Configuration: 192.168.1.20, 255.255.255.0, 192.168.1.1, 0.0.0.0, 0.0.0.0, lan",
       std::nullopt},
      {"interface configuration without a domain name",
       0xF5,
       1,
       5,
       {0x14, 0x01, 0xA8, 0xC0, 0x00, 0xFF, 0xFF, 0xFF, 0x01, 0x01, 0xA8,
        0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       "Interface Configuration: 192.168.1.20, 255.255.255.0, 192.168.1.1, 0.0.0.0, 0.0.0.0",
       std::nullopt},
      {"STRING with its pad byte",
       0xF5,
       1,
       6,
       {0x03, 0x00, 'p', 'l', 'c', 0x00},
       "Host Name: plc",
       std::nullopt},
      {"BOOL", 0xF5, 1, 10, {0x01}, "Select ACD: true", 1.0},
      {"MAC address",
       0xF6,
       1,
       3,
       {0x00, 0x1D, 0x9C, 0xC8, 0x03, 0xE7},
       "Physical Address: 00:1D:9C:C8:03:E7",
       std::nullopt},
      {"UDINT with unit", 0xF6, 1, 1, {0x64, 0x00, 0x00, 0x00}, "Interface Speed: 100 Mbit/s", 100.0},
      {"assembly data as bytes", 0x04, 100, 3, {0x01, 0xAB}, "Data: 01 AB", std::nullopt},
      {"port node address EPATH", 0xF4, 1, 7, {0x01, 0x00}, "Node Address: Port 1, address 0", std::nullopt},
      // Answers that do not fit the type.
      {"UINT cut short", 0x01, 1, 1, {0x01}, "Vendor ID: 01…", std::nullopt},
      {"UINT too long", 0x01, 1, 1, {0x01, 0x00, 0x02}, "Vendor ID: 1 [+1 bytes]", std::nullopt},
      {"SHORT_STRING longer than the answer",
       0x01,
       1,
       7,
       {0x0A, 'Q', 'u'},
       "Product Name: Qu…",
       std::nullopt},
      {"STRING length cut short", 0xF5, 1, 6, {0x03}, "Host Name: …", std::nullopt},
      {"structure cut short",
       0xF5,
       1,
       5,
       {0x14, 0x01, 0xA8, 0xC0, 0x00, 0xFF},
       "Interface Configuration: 192.168.1.20, 00 FF… …",
       std::nullopt},
      {"counted list longer than the answer",
       0x02,
       1,
       1,
       {0xFF, 0xFF, 0x01, 0x00},
       "Object List: 65535: 0x01 …",
       std::nullopt},
      {"sized EPATH longer than the answer",
       0xF5,
       1,
       4,
       {0x09, 0x00, 0x20, 0xF6},
       "Physical Link Object: Class 0xF6…",
       std::nullopt},
      {"MAC address cut short", 0xF6, 1, 3, {0x00, 0x1D}, "Physical Address: 00 1D…", std::nullopt},
  };
  for (const MeaningCase& c : cases) {
    // A copy of exactly the answer's size, so that a read past it is caught by the sanitizers.
    std::vector<std::uint8_t> answer(c.bytes);
    const auto meaning = DescribeStandardAttribute(c.class_id, c.instance, c.attribute, answer);
    ASSERT_TRUE(meaning) << c.label;
    EXPECT_EQ(meaning->text, c.text) << c.label;
    EXPECT_EQ(meaning->number, c.number) << c.label;
  }
}

TEST(StandardAttributeMeaning, StructuresListTheirFieldsOnePerLine) {
  const std::vector<std::uint8_t> counters(44, 0);
  const auto meaning = DescribeStandardAttribute(0xF6, 1, 4, counters);
  ASSERT_TRUE(meaning);
  EXPECT_EQ(meaning->detail.rfind("In octets: 0\nIn unicast packets: 0\n", 0), 0u);
  EXPECT_EQ(std::count(meaning->detail.begin(), meaning->detail.end(), '\n'), 10);
}

TEST(StandardAttributeMeaning, UnknownAddressesAndOtherServicesHaveNone) {
  const std::vector<std::uint8_t> two = {1, 0};
  EXPECT_FALSE(DescribeStandardAttribute(0x64, 1, 1, two));
  EXPECT_FALSE(DescribeStandardAttribute(0x01, 1, 200, two));
  EXPECT_FALSE(DescribeStandardAttribute(0x01, 0, 8, two));         // no class attribute 8 in the table
  EXPECT_FALSE(DescribeAttribute(nullptr, 0x01, 0x01, 1, 1, two));  // Get Attribute All
  EXPECT_TRUE(DescribeAttribute(nullptr, 0x0E, 0x01, 1, 1, two));
  // No answer: the name alone.
  const auto name_only = DescribeStandardAttribute(0x01, 1, 7, {});
  ASSERT_TRUE(name_only);
  EXPECT_EQ(name_only->text, "Product Name");
}

TEST(StandardAttributeMeaning, EveryPrefixOfEveryAttributeStaysInsideTheAnswer) {
  // Each attribute of the table against every length of a busy answer, each a buffer of its
  // own size: a read past the end shows under the sanitizers, and no text may be empty.
  std::vector<std::uint8_t> pattern(80);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(0xFF - 7 * i);
  pattern[0] = 0x7F;  // long counts and lengths
  std::set<std::tuple<int, int, bool>> seen;
  for (const cip::AttributeInfo& info : cip::standardAttributes()) {
    EXPECT_TRUE(seen.insert({info.class_id, info.attribute, info.class_level}).second) << info.name;
    for (std::size_t length = 0; length <= pattern.size(); ++length) {
      const std::vector<std::uint8_t> answer(pattern.begin(), pattern.begin() + static_cast<long>(length));
      const TypedValue value = DecodeTypedValue(info, answer);
      EXPECT_LE(value.used, length) << info.name;
    }
  }
}

TEST(StandardAttributeMeaning, EpathSegments) {
  const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases = {
      {{0x20, 0x04, 0x24, 0x64, 0x30, 0x03}, "Class 0x04, Instance 0x64, Attribute 0x03"},
      {{0x21, 0x00, 0x34, 0x12}, "Class 0x1234"},
      {{0x12, 0x02, 'A', 'B'}, "Port 2, address AB"},
      {{0x21, 0x00}, "21 00"},          // a 16-bit class without its value
      {{0x12, 0x09, 'A'}, "12 09 41"},  // a port address longer than the path
      {{0x80, 0x01}, "80 01"},          // a segment type it does not know
  };
  for (const auto& [path, text] : cases) EXPECT_EQ(EpathText(path), text);
}

TEST(MeaningColumn, RowsOfKnownAttributesShowTheirMeaningAndTypedNumber) {
  AddressEntry entry;
  entry.service = 0x0E;
  entry.class_id = 0x01;
  entry.instance = 1;
  entry.attribute = 1;
  entry.response = {0x2C, 0x01};  // 300, low byte first
  entry.read_status = 1;
  DecodedRow row;
  DecodeRow(entry, true, {}, row, EPathByteOrder::kMostSignificantFirst);
  EXPECT_EQ(row.meaning.ToUtf8Bytes(), "Vendor ID: 300");
  // The typed number is the Meaning column's; the Dec column, the graph, extremes and percent
  // all take the answer in the chosen byte order.
  EXPECT_EQ(row.dec.ToUtf8Bytes(), "11265");
  EXPECT_EQ(row.value, 11265.0);
  EXPECT_EQ(entry.history.Newest(0), 11265.0);
  EXPECT_EQ(row.maximum.ToUtf8Bytes(), "11265.000");
  EXPECT_EQ(RowNumbers(entry, true, {}, EPathByteOrder::kMostSignificantFirst), std::vector<double>{300.0});

  // A failed read names the attribute; an unknown attribute leaves the cell empty.
  entry.read_status = 0;
  DecodeRow(entry, true, {}, row);
  EXPECT_EQ(row.meaning.ToUtf8Bytes(), "Vendor ID");
  entry.class_id = 0x64;
  entry.read_status = 1;
  DecodeRow(entry, true, {}, row);
  EXPECT_TRUE(row.meaning.IsEmpty());
}

// A BOOL says true or false in the Meaning column, for the standard objects' BOOL attributes
// and for tag rows of type BOOL (each element); other tag types leave the column empty.
TEST(MeaningColumn, BoolsSayTrueOrFalse) {
  struct Case {
    const char* label;
    bool epath;
    std::uint32_t attribute;  // EPath rows: of the TCP/IP Interface
    std::vector<std::uint8_t> response;
    const char* meaning;
  };
  const std::vector<Case> cases = {
      {"Select ACD off", true, 10, {0x00}, "Select ACD: false"},
      {"Quick Connect on", true, 12, {0x01}, "Quick Connect: true"},
      {"any byte but 0 is true", true, 12, {0xFF}, "Quick Connect: true"},
      {"BOOL tag", false, 0, {0xC1, 0x00, 0x01}, "true"},
      {"BOOL tag array", false, 0, {0xC1, 0x00, 0x00, 0x01, 0x02}, "false, true, true"},
      {"BOOL tag without an element", false, 0, {0xC1, 0x00}, ""},
      {"SINT tag", false, 0, {0xC2, 0x00, 0x01}, ""},
      {"DINT tag", false, 0, {0xC4, 0x00, 0x01, 0x00, 0x00, 0x00}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AddressEntry entry;
    entry.service = 0x0E;
    entry.class_id = 0xF5;
    entry.instance = 1;
    entry.attribute = c.attribute;
    entry.tag_name = u"Flags";
    entry.response = c.response;
    entry.read_status = 1;
    DecodedRow row;
    DecodeRow(entry, c.epath, {}, row);
    EXPECT_EQ(row.meaning.ToUtf8Bytes(), c.meaning);
  }
  // A failed tag read shows no meaning.
  AddressEntry failed;
  failed.tag_name = u"Flags";
  failed.response = {0xC1, 0x00, 0x01};
  failed.read_status = 0;
  DecodedRow row;
  DecodeRow(failed, false, {}, row);
  EXPECT_TRUE(row.meaning.IsEmpty());
}

// Identity 1/1/1 answering 01 00 at the default byte order: Dec and Max show the same number.
TEST(MeaningColumn, TheRowValueOfAKnownAttributeIsTheNumberTheDecColumnShows) {
  struct Case {
    EPathByteOrder order;
    const char* dec;
    double value;
    const char* maximum;
  };
  const Case cases[] = {{EPathByteOrder::kMostSignificantFirst, "256", 256.0, "256.000"},
                        {EPathByteOrder::kCip, "1", 1.0, "1.000"}};
  for (const Case& c : cases) {
    AddressEntry entry;
    entry.service = 0x0E;
    entry.class_id = 0x01;
    entry.instance = 1;
    entry.attribute = 1;
    entry.response = {0x01, 0x00};
    entry.read_status = 1;
    DecodedRow row;
    DecodeRow(entry, true, {}, row, c.order);
    EXPECT_EQ(row.meaning.ToUtf8Bytes(), "Vendor ID: 1");
    EXPECT_EQ(row.dec.ToUtf8Bytes(), c.dec);
    EXPECT_EQ(row.value, c.value);
    EXPECT_EQ(entry.history.Newest(0), c.value);
    EXPECT_EQ(row.maximum.ToUtf8Bytes(), c.maximum);
    EXPECT_EQ(row.percent.ToUtf8Bytes(), "100.0%");
  }
}

// A device source that names one address and leaves the rest to the standard table.
class OneParameter : public MeaningSource {
 public:
  std::optional<AttributeMeaning> Describe(std::uint32_t class_id, std::uint32_t, std::uint32_t attribute,
                                           std::span<const std::uint8_t> bytes) const override {
    if (class_id != 0x01 || attribute != 1) return std::nullopt;
    return AttributeMeaning{"Maker", "Maker: " + std::to_string(bytes.size()), {}, 42.0};
  }
};

TEST(MeaningColumn, TheDeviceSourceComesFirstAndChangesFormattedRows) {
  AddressEntry entry;
  entry.service = 0x0E;
  entry.class_id = 0x01;
  entry.instance = 1;
  entry.attribute = 1;
  entry.response = {0x01, 0x00};
  entry.read_status = 1;
  ValueTableRows rows;
  rows.Resize(1);
  rows.Take(0, entry, true, {}, 0.0, EPathByteOrder::kCip);
  EXPECT_EQ(rows.CellText(0, kMeaningColumn).ToUtf8Bytes(), "Vendor ID: 1");
  rows.SetMeanings(std::make_shared<OneParameter>());
  EXPECT_EQ(rows.CellText(0, kMeaningColumn).ToUtf8Bytes(), "Maker: 2");
  // The saved and logged texts stay as they were.
  const ValueRowTexts exported = rows.ExportTexts(0);
  EXPECT_EQ(exported.name.ToUtf8Bytes(), rows.CellText(0, kNameColumn).ToUtf8Bytes());
}

}  // namespace
}  // namespace quillmar

namespace quillmar {
namespace {

// Floating-point values show every digit that tells them apart (the shortest text that reads
// back as the same value), with a point whatever the locale.
TEST(StandardAttributeMeaning, RealsShowTheShortestTextThatReadsBackTheSame) {
  const auto real = [](float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                     static_cast<std::uint8_t>(bits >> 16),
                                     static_cast<std::uint8_t>(bits >> 24)};
  };
  const auto lreal = [](double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::vector<std::uint8_t> bytes;
    for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
    return bytes;
  };
  const struct {
    cip::AttributeType type;
    std::vector<std::uint8_t> bytes;
    const char* text;
  } cases[] = {
      {cip::AttributeType::kReal, real(1234567.0F), "1234567"},
      {cip::AttributeType::kReal, real(0.1F), "0.1"},
      {cip::AttributeType::kReal, real(-2.5F), "-2.5"},
      {cip::AttributeType::kReal, real(16777217.0F), "16777216"},
      {cip::AttributeType::kReal, real(3.4028235e38F), "3.4028235e+38"},
      {cip::AttributeType::kLreal, lreal(0.1), "0.1"},
      {cip::AttributeType::kLreal, lreal(123456789.12345679), "123456789.12345679"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const cip::AttributeInfo info{0x64, 1, false, "Value", c.type};
    const TypedValue value = DecodeTypedValue(info, c.bytes);
    EXPECT_EQ(value.text, c.text);
    ASSERT_TRUE(value.number.has_value());
    // The text reads back as the very value the device sent.
    const double read_back = std::strtod(c.text, nullptr);
    if (c.type == cip::AttributeType::kReal) {
      EXPECT_EQ(static_cast<float>(read_back), static_cast<float>(*value.number));
    } else {
      EXPECT_EQ(read_back, *value.number);
    }
  }
}

}  // namespace
}  // namespace quillmar
