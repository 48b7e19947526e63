// Class 1 wire codec against bytes written by hand from the protocol: parameters, paths, datagrams, replies.
#include <gtest/gtest.h>

#include "eip/library/wire/io_connection_path.h"
#include "eip/library/wire/io_forward_open.h"
#include "eip/library/wire/io_packet.h"
#include "eip/library/wire/socket_address_item.h"
#include "tests/eip_library/access_library.h"

namespace quillmar::testing {
namespace {

using namespace eip;

TEST(IoWire, NetworkConnectionParametersInBothForms) {
  struct Case {
    NetworkConnectionParameters parameters;
    std::optional<std::uint16_t> packed16;
    std::uint32_t packed32;
  };
  const Case cases[] = {
      // Point-to-point (2 << 13), scheduled (2 << 10), fixed, 10 bytes.
      {{.kind = ConnectionKind::kPointToPoint, .size = 10}, 0x480A, 0x48000000 | 10},
      // Multicast (1 << 13), scheduled, variable (1 << 9), 34 bytes.
      {{.kind = ConnectionKind::kMulticast, .variableSize = true, .size = 34}, 0x2A22, 0x2A000022},
      // Redundant owner (1 << 15), point-to-point, low priority, 511: the largest small size.
      {{.redundantOwner = true, .priority = ConnectionPriority::kLow, .size = 511}, 0xC1FF, 0xC00001FF},
      // 600 bytes need the large form.
      {{.size = 600}, std::nullopt, 0x48000258},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.parameters.packed16(), c.packed16);
    EXPECT_EQ(c.parameters.packed32(), c.packed32);
    EXPECT_EQ(NetworkConnectionParameters::from32(c.packed32), c.parameters);
    if (c.packed16) {
      EXPECT_EQ(NetworkConnectionParameters::from16(*c.packed16), c.parameters);
    }
  }
}

TEST(IoWire, ConnectionPathsWithWideInstancesAndConfigurationData) {
  IoConnectionPath path;
  path.configInstance = 0x0123;
  path.o2tPoint = 150;
  path.t2oPoint = 0x0400;
  path.configData = {0xAA, 0xBB, 0xCC};
  // Class 4; instance 0x0123 in the 16-bit form with its pad; point 150; point 0x0400 wide;
  // data segment of two words, padded.
  EXPECT_EQ(hexOf(*path.encode()), "20 04 25 00 23 01 2C 96 2D 00 00 04 80 02 AA BB CC 00");
  const auto decoded = IoConnectionPath::decode(
      bytesOf({0x20, 0x04, 0x24, 0x01, 0x2C, 0xC6, 0x2C, 0x64, 0x80, 0x01, 0x10, 0x20}));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->configInstance, 1);
  EXPECT_EQ(decoded->o2tPoint, 0xC6);
  EXPECT_EQ(decoded->t2oPoint, 0x64);
  EXPECT_EQ(decoded->configData, bytesOf({0x10, 0x20}));
  // A data segment that claims more words than it has, and an unknown segment.
  EXPECT_FALSE(IoConnectionPath::decode(bytesOf({0x20, 0x04, 0x2C, 0x64, 0x80, 0x02, 0x00})));
  EXPECT_FALSE(IoConnectionPath::decode(bytesOf({0x20, 0x04, 0x30, 0x03, 0x2C, 0x64})));
}

TEST(IoWire, DatagramWithSequencedAddressAndConnectedData) {
  // Two items; 0x8002 of 8 bytes: connection 0x5E000001, sequence 5; 0x00B1 of 8 bytes:
  // count 0x0102, run/idle header with Run, two data bytes.
  const auto datagram =
      bytesOf({0x02, 0x00, 0x02, 0x80, 0x08, 0x00, 0x01, 0x00, 0x00, 0x5E, 0x05, 0x00, 0x00,
               0x00, 0xB1, 0x00, 0x08, 0x00, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00, 0xAA, 0xBB});
  const auto packet = IoPacket::decode(datagram);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->connectionId, 0x5E000001u);
  EXPECT_EQ(packet->encapsulationSequence, 5u);
  EXPECT_EQ(packet->cipSequence, 0x0102);
  const auto runIdle = splitRunIdleHeader(packet->payload);
  ASSERT_TRUE(runIdle);
  EXPECT_TRUE(runIdle->run);
  EXPECT_EQ(std::vector<std::uint8_t>(runIdle->data.begin(), runIdle->data.end()), bytesOf({0xAA, 0xBB}));
  EXPECT_EQ(hexOf(*packet->encode()), hexOf(datagram));
  // Idle is the header with bit 0 clear.
  EXPECT_EQ(hexOf(withRunIdleHeader(false, bytesOf({0x01}))), "00 00 00 00 01");

  auto shortAddress = datagram;
  shortAddress[4] = 0x04;  // a sequenced address of 4 bytes is no I/O datagram
  EXPECT_FALSE(IoPacket::decode(shortAddress));
  auto trailing = datagram;
  trailing.push_back(0);
  EXPECT_FALSE(IoPacket::decode(trailing));
}

TEST(IoWire, ForwardOpenReplyAndSocketAddressItem) {
  const auto reply =
      bytesOf({0x01, 0x00, 0x00, 0x5E, 0x44, 0x33, 0x22, 0x11, 0x42, 0x42, 0x34, 0x12, 0x01, 0x00,
               0xFE, 0xCA, 0x10, 0x27, 0x00, 0x00, 0xD0, 0x07, 0x00, 0x00, 0x01, 0x00, 0xEE, 0xFF});
  const auto success = IoForwardOpenSuccess::decode(reply);
  ASSERT_TRUE(success);
  EXPECT_EQ(success->o2tConnectionId, 0x5E000001u);
  EXPECT_EQ(success->t2oConnectionId, 0x11223344u);
  EXPECT_EQ(success->connectionSerial, 0x4242);
  EXPECT_EQ(success->originatorSerial, 0xCAFE0001u);
  EXPECT_EQ(success->o2tApiMicroseconds, 10000u);
  EXPECT_EQ(success->t2oApiMicroseconds, 2000u);
  EXPECT_EQ(success->applicationReply, bytesOf({0xEE, 0xFF}));
  EXPECT_FALSE(IoForwardOpenSuccess::decode(std::span(reply).first(27)));  // application reply cut short

  // Family 2, port 2222 and 239.192.1.0, in network byte order, then eight zeros.
  const auto item = bytesOf({0x00, 0x02, 0x08, 0xAE, 0xEF, 0xC0, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0});
  const auto socket = SocketAddressItem::decode(item);
  ASSERT_TRUE(socket);
  EXPECT_EQ(socket->port, 2222);
  EXPECT_EQ(socket->address, 0xEFC00100u);
  EXPECT_EQ(hexOf(socket->encode()), hexOf(item));
  EXPECT_FALSE(SocketAddressItem::decode(std::span(item).first(15)));
}

TEST(IoWire, LargeForwardOpenAndForwardClose) {
  IoForwardOpenRequest request;
  request.large = true;
  request.t2oConnectionId = 0x01020304;
  request.connectionSerial = 0x0A0B;
  request.originatorVendorId = 0x0001;
  request.originatorSerial = 0x00000002;
  request.timeoutMultiplier = 1;
  request.o2tRpiMicroseconds = 2000;
  request.o2tParameters = {.size = 606};
  request.t2oRpiMicroseconds = 2000;
  request.t2oParameters = {.kind = ConnectionKind::kMulticast, .size = 602};
  request.connectionPath = bytesOf({0x20, 0x04, 0x2C, 0x96, 0x2C, 0x64});
  EXPECT_EQ(hexOf(*request.encode()),
            "0A 0E 00 00 00 00 04 03 02 01 0B 0A 01 00 02 00 00 00 01 00 00 00 "
            "D0 07 00 00 5E 02 00 48 D0 07 00 00 5A 02 00 28 01 03 20 04 2C 96 2C 64");
  IoForwardCloseRequest close{.connectionSerial = 0x0A0B,
                              .originatorVendorId = 1,
                              .originatorSerial = 2,
                              .connectionPath = bytesOf({0x20, 0x04, 0x2C, 0x64})};
  EXPECT_EQ(hexOf(*close.encode()), "0A 0E 0B 0A 01 00 02 00 00 00 02 00 20 04 2C 64");
}

}  // namespace
}  // namespace quillmar::testing
