// The BOOTP/DHCP request decoder, the reply encoder and the server's choice of answer, against
// messages written byte by byte from the protocol's layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dhcp/address_assignment.h"
#include "dhcp/dhcp_reply.h"
#include "dhcp/dhcp_request.h"
#include "dhcp/reply_decision.h"

namespace quillmar::dhcp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// op htype hlen hops, xid, secs, flags, ciaddr, yiaddr, siaddr, giaddr, chaddr (16), sname (64),
// file (128): written out field by field, the rest of the 236 bytes zero.
Bytes FixedPart(std::uint8_t op, std::uint16_t flags, Bytes ciaddr = {0, 0, 0, 0}) {
  Bytes bytes(236, 0x00);
  const Bytes start = {op,
                       0x01,
                       0x06,
                       0x00,
                       0x12,
                       0x34,
                       0x56,
                       0x78,
                       0x00,
                       0x03,
                       static_cast<std::uint8_t>(flags >> 8),
                       static_cast<std::uint8_t>(flags)};
  std::copy(start.begin(), start.end(), bytes.begin());
  std::copy(ciaddr.begin(), ciaddr.end(), bytes.begin() + 12);
  const Bytes chaddr = {0x02, 0x00, 0x00, 0x00, 0x39, 0x01};
  std::copy(chaddr.begin(), chaddr.end(), bytes.begin() + 28);
  return bytes;
}

Bytes WithOptions(Bytes fixed, const Bytes& options) {
  const Bytes cookie = {0x63, 0x82, 0x53, 0x63};
  fixed.insert(fixed.end(), cookie.begin(), cookie.end());
  fixed.insert(fixed.end(), options.begin(), options.end());
  return fixed;
}

constexpr MacAddress kDevice = {0x02, 0x00, 0x00, 0x00, 0x39, 0x01};
constexpr std::uint32_t kServer = 0xC0000201;  // 192.0.2.1

AssignmentTable OneAssignment() {
  AssignmentTable table;
  const AssignmentParse parsed = ParseAssignment("02:00:00:00:39:01=192.0.2.10/24,192.0.2.1,192.0.2.53");
  EXPECT_TRUE(parsed.assignment) << parsed.error;
  EXPECT_EQ(table.Add(*parsed.assignment), "");
  return table;
}

TEST(DhcpRequestDecoding, ReadsADiscoverWithItsOptions) {
  const Bytes datagram = WithOptions(
      FixedPart(0x01, 0x8000), {0x35, 0x01, 0x01,                   // DHCP message type: DISCOVER
                                0x3C, 0x04, 'v',  'e',  'n',  'd',  // vendor class
                                0x0C, 0x03, 'p',  'l',  'c',        // host name
                                0x3D, 0x07, 0x01, 0x02, 0x00, 0x00, 0x00, 0x39, 0x01,  // client identifier
                                0x37, 0x03, 0x01, 0x03, 0x06,                          // parameter list
                                0x00, 0x00,                                            // pad
                                0x32, 0x04, 0xC0, 0x00, 0x02, 0x0A,                    // requested address
                                0xFF, 0x35, 0x01, 0x03});  // after the end: not read
  const DhcpRequestDecoding decoded = DecodeDhcpRequest(datagram);
  ASSERT_TRUE(decoded.request) << decoded.error;
  const DhcpRequest& request = *decoded.request;
  EXPECT_EQ(request.transaction, 0x12345678u);
  EXPECT_EQ(request.flags, 0x8000);
  EXPECT_EQ(request.mac, kDevice);
  ASSERT_TRUE(request.message_type);
  EXPECT_EQ(*request.message_type, 1);
  EXPECT_EQ(request.vendor_class, "vend");
  EXPECT_EQ(request.host_name, "plc");
  EXPECT_EQ(request.client_identifier, (Bytes{0x01, 0x02, 0x00, 0x00, 0x00, 0x39, 0x01}));
  EXPECT_EQ(request.parameter_list, (Bytes{1, 3, 6}));
  EXPECT_EQ(request.requested_address, 0xC000020Au);
  EXPECT_FALSE(request.server_identifier);
}

TEST(DhcpRequestDecoding, APlainBootpRequestHasNoMessageType) {
  Bytes with_cookie = WithOptions(FixedPart(0x01, 0x0000), {0xFF});
  with_cookie.resize(300, 0x00);
  for (const Bytes& datagram : {FixedPart(0x01, 0x0000), with_cookie}) {
    const DhcpRequestDecoding decoded = DecodeDhcpRequest(datagram);
    ASSERT_TRUE(decoded.request) << decoded.error;
    EXPECT_FALSE(decoded.request->is_dhcp());
    EXPECT_EQ(decoded.request->has_cookie, datagram.size() == 300);
  }
}

TEST(DhcpRequestDecoding, RefusesWhatIsNotAWholeEthernetRequest) {
  Bytes reply = FixedPart(0x02, 0);
  Bytes token_ring = FixedPart(0x01, 0);
  token_ring[1] = 0x06;
  Bytes short_mac = FixedPart(0x01, 0);
  short_mac[2] = 0x04;
  const struct {
    const char* name;
    Bytes datagram;
    const char* error;
  } cases[] = {
      {"short", Bytes(235, 0x01), "at least 236 bytes long but is 235"},
      {"a reply", reply, "op should be 1 (BOOTREQUEST) but is 2"},
      {"token ring", token_ring, "type 6, length 6"},
      {"short mac", short_mac, "type 1, length 4"},
      {"option past the end", WithOptions(FixedPart(0x01, 0), {0x35, 0x01, 0x01, 0x0C, 0x05, 'a', 'b'}),
       "option 12 should hold 5 bytes but the request ends first"},
      {"option code without length", WithOptions(FixedPart(0x01, 0), {0x35}), "option 53 should hold"},
      {"long message type", WithOptions(FixedPart(0x01, 0), {0x35, 0x02, 0x01, 0x01, 0xFF}),
       "option 53 should be 1 byte long but is 2"},
      {"short server id", WithOptions(FixedPart(0x01, 0), {0x36, 0x03, 0xC0, 0x00, 0x02, 0xFF}),
       "option 54 should be 4 bytes long but is 3"},
  };
  for (const auto& c : cases) {
    const DhcpRequestDecoding decoded = DecodeDhcpRequest(c.datagram);
    EXPECT_FALSE(decoded.request) << c.name;
    EXPECT_NE(decoded.error.find(c.error), std::string::npos) << c.name << ": " << decoded.error;
  }
}

// The OFFER to a DISCOVER asking for a broadcast answer, byte for byte.
TEST(DhcpReplyEncoding, AnOfferCarriesTheAssignedSettings) {
  const DhcpRequestDecoding discover =
      DecodeDhcpRequest(WithOptions(FixedPart(0x01, 0x8000), {0x35, 0x01, 0x01, 0xFF}));
  ASSERT_TRUE(discover.request);
  const ReplyDecision decision = DecideReply(*discover.request, OneAssignment(), {kServer, 86400});
  ASSERT_TRUE(decision.reply) << decision.reason;
  const Bytes encoded = EncodeDhcpReply(*decision.reply);

  Bytes expected = {0x02, 0x01, 0x06, 0x00, 0x12, 0x34, 0x56, 0x78,
                    0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00,  // ciaddr
                    0xC0, 0x00, 0x02, 0x0A,                          // yiaddr 192.0.2.10
                    0x00, 0x00, 0x00, 0x00,                          // siaddr
                    0x00, 0x00, 0x00, 0x00,                          // giaddr
                    0x02, 0x00, 0x00, 0x00, 0x39, 0x01};
  expected.insert(expected.end(), 10 + 64 + 128, 0x00);
  const Bytes options = {0x63, 0x82, 0x53, 0x63, 0x35, 0x01, 0x02,  // OFFER
                         0x36, 0x04, 0xC0, 0x00, 0x02, 0x01,        // server identifier
                         0x33, 0x04, 0x00, 0x01, 0x51, 0x80,        // lease 86400 s
                         0x01, 0x04, 0xFF, 0xFF, 0xFF, 0x00,        // subnet mask
                         0x03, 0x04, 0xC0, 0x00, 0x02, 0x01,        // router
                         0x06, 0x04, 0xC0, 0x00, 0x02, 0x35,        // name server
                         0xFF};
  expected.insert(expected.end(), options.begin(), options.end());
  expected.resize(300, 0x00);
  EXPECT_EQ(encoded, expected);
  const ReplyDestination destination = DestinationOf(*decision.reply);
  EXPECT_EQ(destination.address, 0xFFFFFFFFu);
  EXPECT_EQ(destination.port, 68);
}

TEST(DhcpReplyEncoding, ABootReplyWithoutCookieHasAnEmptyVendorArea) {
  const DhcpRequestDecoding request = DecodeDhcpRequest(FixedPart(0x01, 0x0000, {0xC0, 0x00, 0x02, 0x0A}));
  ASSERT_TRUE(request.request);
  const ReplyDecision decision = DecideReply(*request.request, OneAssignment(), {kServer, 86400});
  ASSERT_TRUE(decision.reply);
  const Bytes encoded = EncodeDhcpReply(*decision.reply);
  ASSERT_EQ(encoded.size(), 300u);
  EXPECT_EQ(Bytes(encoded.begin(), encoded.begin() + 4), (Bytes{0x02, 0x01, 0x06, 0x00}));
  EXPECT_EQ(Bytes(encoded.begin() + 12, encoded.begin() + 20),
            (Bytes{0xC0, 0x00, 0x02, 0x0A, 0xC0, 0x00, 0x02, 0x0A}));
  EXPECT_EQ(Bytes(encoded.begin() + 236, encoded.end()), Bytes(64, 0x00));
  // A client that already holds an address is answered there.
  EXPECT_EQ(DestinationOf(*decision.reply).address, 0xC000020Au);
}

TEST(DhcpReplyDecision, AnswersOnlyAssignedMacsAndOnlyTheAssignedAddress) {
  const Bytes ours = {0x36, 0x04, 0xC0, 0x00, 0x02, 0x01};
  const Bytes theirs = {0x36, 0x04, 0xC6, 0x33, 0x64, 0x01};
  const Bytes asks_assigned = {0x32, 0x04, 0xC0, 0x00, 0x02, 0x0A};
  const Bytes asks_other = {0x32, 0x04, 0xC0, 0x00, 0x02, 0x63};
  const auto options = [](std::uint8_t type, std::initializer_list<Bytes> more) {
    Bytes bytes = {0x35, 0x01, type};
    for (const Bytes& option : more) bytes.insert(bytes.end(), option.begin(), option.end());
    bytes.push_back(0xFF);
    return bytes;
  };
  const struct {
    const char* name;
    Bytes datagram;
    int answer;  // the DHCP message type sent, 0: BOOTREPLY, -1: nothing
  } cases[] = {
      {"discover", WithOptions(FixedPart(1, 0), options(1, {})), 2},
      {"request after our offer", WithOptions(FixedPart(1, 0), options(3, {ours, asks_assigned})), 5},
      {"request for another address", WithOptions(FixedPart(1, 0), options(3, {ours, asks_other})), 6},
      {"request chose another server", WithOptions(FixedPart(1, 0), options(3, {theirs, asks_assigned})), -1},
      {"reboot with the assigned address", WithOptions(FixedPart(1, 0), options(3, {asks_assigned})), 5},
      {"reboot with another address", WithOptions(FixedPart(1, 0), options(3, {asks_other})), 6},
      {"renewal", WithOptions(FixedPart(1, 0, {0xC0, 0x00, 0x02, 0x0A}), options(3, {})), 5},
      {"renewal of another address", WithOptions(FixedPart(1, 0, {0xC0, 0x00, 0x02, 0x0B}), options(3, {})),
       6},
      {"request with no address", WithOptions(FixedPart(1, 0), options(3, {})), -1},
      {"release", WithOptions(FixedPart(1, 0), options(7, {})), -1},
      {"decline", WithOptions(FixedPart(1, 0), options(4, {asks_assigned})), -1},
      {"bootp", FixedPart(1, 0), 0},
  };
  const AssignmentTable assigned = OneAssignment();
  for (const auto& c : cases) {
    const DhcpRequestDecoding request = DecodeDhcpRequest(c.datagram);
    ASSERT_TRUE(request.request) << c.name << ": " << request.error;
    const ReplyDecision decision = DecideReply(*request.request, assigned, {kServer, 3600});
    if (c.answer < 0) {
      EXPECT_FALSE(decision.reply) << c.name;
      EXPECT_FALSE(decision.reason.empty()) << c.name;
      continue;
    }
    ASSERT_TRUE(decision.reply) << c.name << ": " << decision.reason;
    EXPECT_EQ(decision.reply->message_type.value_or(0), c.answer) << c.name;
    EXPECT_EQ(decision.reply->your_address, c.answer == 6 ? 0u : 0xC000020Au) << c.name;
  }

  // The same DISCOVER from a MAC nobody assigned.
  Bytes stranger = WithOptions(FixedPart(1, 0), options(1, {}));
  stranger[33] = 0x02;
  const ReplyDecision unassigned =
      DecideReply(*DecodeDhcpRequest(stranger).request, assigned, {kServer, 3600});
  EXPECT_FALSE(unassigned.reply);
  EXPECT_EQ(unassigned.reason, "no address is assigned to 02:00:00:00:39:02");
}

TEST(AddressAssignmentText, ReadsAndRefusesAssignments) {
  const AssignmentParse full =
      ParseAssignment("02-00-5E-10-00-01=198.51.100.7/25,198.51.100.1,198.51.100.53");
  ASSERT_TRUE(full.assignment) << full.error;
  EXPECT_EQ(MacText(full.assignment->mac), "02:00:5e:10:00:01");
  EXPECT_EQ(full.assignment->mask(), 0xFFFFFF80u);
  EXPECT_EQ(full.assignment->gateway, 0xC6336401u);
  EXPECT_EQ(full.assignment->dns, 0xC6336435u);
  EXPECT_FALSE(ParseAssignment("02:00:5e:10:00:01=192.0.2.9/24").assignment->gateway);

  const struct {
    const char* text;
    const char* error;
  } refused[] = {
      {"192.0.2.9/24", "expected MAC=ADDRESS"},
      {"02:00:5e:10:00=192.0.2.9/24", "six hexadecimal bytes"},
      {"02:00:5e:10:00:0g=192.0.2.9/24", "six hexadecimal bytes"},
      {"02:00:5e:10:00:01=192.0.2.9", "needs its prefix length"},
      {"02:00:5e:10:00:01=192.0.2.9/33", "from 1 to 32"},
      {"02:00:5e:10:00:01=192.0.2.300/24", "is not an IPv4 address"},
      {"02:00:5e:10:00:01=192.0.2.0/24", "not an address a device can hold"},
      {"02:00:5e:10:00:01=192.0.2.255/24", "not an address a device can hold"},
      {"02:00:5e:10:00:01=127.0.0.5/8", "not an address a device can hold"},
      {"02:00:5e:10:00:01=192.0.2.9/24,198.51.100.1", "not another address of the device's subnet"},
      {"02:00:5e:10:00:01=192.0.2.9/24,192.0.2.1,192.0.2.53,x", "at most"},
  };
  for (const auto& c : refused) {
    const AssignmentParse parsed = ParseAssignment(c.text);
    EXPECT_FALSE(parsed.assignment) << c.text;
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << c.text << ": " << parsed.error;
  }

  AssignmentTable table;
  EXPECT_EQ(table.Add(*ParseAssignment("02:00:5e:10:00:01=192.0.2.9/24").assignment), "");
  EXPECT_EQ(table.Add(*ParseAssignment("02:00:5e:10:00:01=192.0.2.8/24").assignment),
            "02:00:5e:10:00:01 is assigned twice");
  EXPECT_EQ(table.Add(*ParseAssignment("02:00:5e:10:00:02=192.0.2.9/24").assignment),
            "192.0.2.9 is assigned to both 02:00:5e:10:00:01 and 02:00:5e:10:00:02");
}

}  // namespace
}  // namespace quillmar::dhcp
