// The wire codec on its own: bounds of the reader, packing tables, and parsers of broken input.
#include <gtest/gtest.h>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "eip/library/wire/common_packet_format.h"
#include "eip/library/wire/encapsulation_header.h"
#include "eip/library/wire/epath.h"
#include "eip/library/wire/identity_item.h"
#include "eip/library/wire/list_identity_reply.h"
#include "eip/library/wire/message_router_response.h"
#include "eip/library/wire/tag_request.h"
#include "endpoint/ipv4_endpoint.h"
#include "tests/eip_library/access_library.h"

namespace quillmar::testing {
namespace {

using namespace quillmar::eip;

TEST(ByteReaderTest, TypedReadsAndReadingPastTheEnd) {
  const auto bytes = bytesOf({0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAB, 0xCD});
  ByteReader reader(bytes);
  EXPECT_EQ(reader.u16le(), 0x1234);
  EXPECT_EQ(reader.u32le(), 0x12345678u);
  EXPECT_EQ(reader.u16be(), 0xABCD);
  EXPECT_TRUE(reader.ok());
  EXPECT_TRUE(reader.atEnd());
  EXPECT_EQ(reader.u8(), 0);
  EXPECT_FALSE(reader.ok());

  ByteReader shortReader(std::span<const std::uint8_t>(bytes).first(3));
  EXPECT_EQ(shortReader.u32le(), 0u);  // needs 4, has 3: nothing consumed
  EXPECT_EQ(shortReader.position(), 0u);
  EXPECT_TRUE(shortReader.bytes(1).empty());  // stays failed
  EXPECT_FALSE(shortReader.ok());
}

TEST(ByteWriterTest, WritesWhatTheReaderReadsBack) {
  ByteWriter writer;
  writer.u8(0x01);
  writer.u16le(0xBEEF);
  writer.u32le(0xDEADBEEF);
  writer.u16be(0x1234);
  writer.u32be(0x7F000001);
  EXPECT_EQ(hexOf(writer.data()), "01 EF BE EF BE AD DE 12 34 7F 00 00 01");
  ByteReader reader(writer.data());
  EXPECT_EQ(reader.u8(), 0x01);
  EXPECT_EQ(reader.u16le(), 0xBEEF);
  EXPECT_EQ(reader.u32le(), 0xDEADBEEFu);
  EXPECT_EQ(reader.u16be(), 0x1234);
  EXPECT_EQ(reader.u32be(), 0x7F000001u);
  EXPECT_TRUE(reader.atEnd());
}

TEST(EPathTest, PackingTable) {
  const struct {
    EPath path;
    EPathPacking packing;
    const char* bytes;
  } cases[] = {
      {{1, 1, 7}, EPathPacking::kLogical16, "21 00 01 00 25 00 01 00 31 00 07 00"},
      {{0x1234, 0xFFFF, 0}, EPathPacking::kLogical16, "21 00 34 12 25 00 FF FF 31 00 00 00"},
      {{6, 1, std::nullopt}, EPathPacking::kLogical8, "20 06 24 01"},
      {{0x0100, 2, 3}, EPathPacking::kLogical8, "21 00 00 01 24 02 30 03"},
  };
  for (const auto& c : cases) EXPECT_EQ(hexOf(c.path.pack(c.packing)), c.bytes);
}

TEST(TagRequest, SymbolicSegmentIsPaddedToAWordAndLimitedTo255Bytes) {
  EXPECT_EQ(hexOf(*buildSymbolicPath("Abcdef")), "91 06 41 62 63 64 65 66");
  EXPECT_EQ(hexOf(*buildSymbolicPath("a.b[1]:c")), "91 08 61 2E 62 5B 31 5D 3A 63");
  EXPECT_EQ(hexOf(*buildSymbolicPath("Abc")), "91 03 41 62 63 00");
  EXPECT_EQ(buildSymbolicPath(std::string(255, 'x'))->size(), 258u);
  EXPECT_FALSE(buildSymbolicPath(std::string(256, 'x')));
}

TEST(CommonPacketFormatTest, ItemsThatRunPastTheInputAreRejected) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool ok;
  } cases[] = {
      {"empty list", bytesOf({0, 0}), true},
      {"two items", bytesOf({2, 0, 0, 0, 0, 0, 0xB2, 0, 2, 0, 0xAA, 0xBB}), true},
      {"item length past the end", bytesOf({1, 0, 0xB2, 0, 3, 0, 0xAA, 0xBB}), false},
      {"count larger than the items", bytesOf({2, 0, 0, 0, 0, 0}), false},
      {"no count", bytesOf({1}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteReader reader(c.bytes);
    EXPECT_EQ(CommonPacketFormat::decode(reader).has_value(), c.ok);
  }
}

TEST(MessageRouterResponseTest, DecodingTable) {
  auto ok = MessageRouterResponse::decode(bytesOf({0xCC, 0, 0xFF, 1, 0x05, 0x21, 0xC4, 0}));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->replyService, 0xCC);
  EXPECT_EQ(ok->generalStatus, 0xFF);
  EXPECT_EQ(ok->additionalStatus, std::vector<std::uint16_t>{0x2105});
  EXPECT_EQ(hexOf(ok->data), "C4 00");
  EXPECT_TRUE(MessageRouterResponse::decode(bytesOf({0x8E, 0, 0, 0}))->data.empty());
  EXPECT_FALSE(MessageRouterResponse::decode(bytesOf({0x8E, 0, 0})));
  EXPECT_FALSE(MessageRouterResponse::decode(bytesOf({0x8E, 0, 0, 2, 1, 0, 2})));
}

TEST(EncapsulationPacketTest, LengthFieldMustMatchTheBytes) {
  auto packet = EncapsulationPacket::encode(EncapsulationHeader{0x65, 0, 7, 0, {}, 0}, bytesOf({1, 0, 0, 0}));
  ASSERT_TRUE(packet);
  EXPECT_EQ(hexOf(*packet), "65 00 04 00 07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00");
  EXPECT_TRUE(EncapsulationPacket::decode(*packet));
  auto longer = *packet;
  longer.push_back(0);
  EXPECT_FALSE(EncapsulationPacket::decode(longer));
  EXPECT_FALSE(EncapsulationPacket::decode(std::span<const std::uint8_t>(*packet).first(27)));
  EXPECT_FALSE(EncapsulationPacket::encode({}, std::vector<std::uint8_t>(65536)));
}

TEST(ListIdentityReplyTest, DecodesTheAdvertisedSocketAddressAndRejectsShortNames) {
  // Item data as a device sends it: version, sockaddr_in in network order, identity, name, state.
  const auto item = bytesOf({0x01, 0x00, 0x00, 0x02, 0xAF, 0x12, 0xC0, 0xA8, 0x01, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0,
                             0x01, 0x00, 0x0C, 0x00, 0x41, 0x00, 0x02, 0x07, 0x30, 0x00, 0x78, 0x56, 0x34, 0x12,
                             0x03, 0x41, 0x3B, 0x42, 0x03});
  auto decoded = IdentityItem::decode(item);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->address, 0xC0A8010Au);
  EXPECT_EQ(decoded->port, 44818);
  EXPECT_EQ(decoded->productCode, 0x41);
  EXPECT_EQ(decoded->revisionMajor, 2);
  EXPECT_EQ(decoded->revisionMinor, 7);
  EXPECT_EQ(decoded->serialNumber, 0x12345678u);
  EXPECT_EQ(decoded->productName, "A;B");

  ByteWriter body;
  body.u16le(1);
  body.u16le(0x0C);
  body.u16le(static_cast<std::uint16_t>(item.size()));
  body.bytes(item);
  auto datagram = EncapsulationPacket::encode(EncapsulationHeader{0x63, 0, 0, 0, {}, 0}, body.data());
  EXPECT_EQ(ListIdentityReply::decode(*datagram)->items.size(), 1u);

  // The reply encoder gives back the device's bytes.
  ListIdentityReply reply;
  reply.items.push_back(*decoded);
  EXPECT_EQ(hexOf(reply.encode(EncapsulationHeader{0x63, 0, 0, 0, {}, 0}).value()), hexOf(*datagram));

  auto cut = item;
  cut.pop_back();  // no state byte after the name
  EXPECT_FALSE(IdentityItem::decode(cut));
  auto otherCommand = *datagram;
  otherCommand[0] = 0x64;
  EXPECT_FALSE(ListIdentityReply::decode(otherCommand));
}

// Only plain dotted quads read: whatever a resolver or an older parser would take as
// another address (short forms, octal-looking parts, blanks) is refused.
TEST(Ipv4Address, OnlyFourPlainDecimalPartsRead) {
  const struct {
    const char* text;
    std::optional<std::uint32_t> address;
  } cases[] = {
      {"192.168.1.10", 0xC0A8010A},    {"0.0.0.0", 0u},
      {"255.255.255.255", 0xFFFFFFFF}, {"256.1.1.1", std::nullopt},
      {"1.2.3", std::nullopt},         {"1.2.3.4.5", std::nullopt},
      {"01.2.3.4", std::nullopt},      {"1.2.3.4 ", std::nullopt},
      {" 1.2.3.4", std::nullopt},      {"1..3.4", std::nullopt},
      {"1.2.3.", std::nullopt},        {"0x1.2.3.4", std::nullopt},
      {"1000.2.3.4", std::nullopt},    {"", std::nullopt},
      {"device.local", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIpv4(c.text), c.address) << c.text;
  EXPECT_EQ(ParseIpv4(static_cast<const char*>(nullptr)), std::nullopt);
  EXPECT_EQ(FormatIpv4Endpoint(0xC0A8010A, 44818), "192.168.1.10:44818");
  EXPECT_FALSE(ParseIpv4Endpoint("10.0.0.1", 65536));
  EXPECT_FALSE(ParseIpv4Endpoint("10.0.0.1", -1));
  const auto endpoint = ParseIpv4Endpoint("10.0.0.1", 65535);
  ASSERT_TRUE(endpoint);
  EXPECT_EQ(endpoint->address, 0x0A000001u);
  EXPECT_EQ(endpoint->port, 65535);
}

TEST(Ipv4Address, OnlyAddressesOfOneHostAreUnicast) {
  const struct {
    const char* text;
    bool unicast;
  } cases[] = {
      {"0.0.0.0", false},   {"0.255.1.1", false},       {"1.0.0.0", true},    {"10.1.2.3", true},
      {"127.0.0.1", true},  {"223.255.255.254", true},  {"224.0.0.1", false}, {"239.255.255.250", false},
      {"240.0.0.1", false}, {"255.255.255.255", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsUnicastHostAddress(*ParseIpv4(c.text)), c.unicast) << c.text;
  }
}

}  // namespace
}  // namespace quillmar::testing
