// Class 3 connections and routes through the loaded access library against the simulator: wire bytes and
// results.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "bytes/byte_reader.h"
#include "eip/library/wire/common_packet_format.h"
#include "eip/library/wire/encapsulation_header.h"
#include "tests/common/loopback_devices.h"
#include "tests/eip_library/access_library.h"
#include "tools/simulator/connection_service.h"

namespace quillmar::testing {
namespace {

using simulator::SimulatorConfig;

constexpr std::uint32_t kTimeout = 2;
constexpr std::uint16_t kSendRRData = 0x6F;
constexpr std::uint16_t kSendUnitData = 0x70;

// One received packet's command, and the data of its second item (the Message Router
// request, or for SendUnitData the sequence count and the request).
struct Message {
  std::uint16_t command = 0;
  std::vector<std::uint8_t> addressItem;
  std::vector<std::uint8_t> body;
};

std::vector<Message> messagesOf(const simulator::DeviceSimulator& device) {
  std::vector<Message> messages;
  for (const auto& packet : device.receivedPackets()) {
    auto decoded = eip::EncapsulationPacket::decode(packet.bytes);
    if (!decoded) continue;
    const std::uint16_t command = decoded->header.command;
    if (command != kSendRRData && command != kSendUnitData) continue;
    ByteReader reader(decoded->data);
    reader.skip(6);
    auto items = eip::CommonPacketFormat::decode(reader);
    if (!items || items->items.size() != 2) continue;
    messages.push_back({command, items->items[0].data, items->items[1].data});
  }
  return messages;
}

// Only the messages with this service code (SendUnitData bodies start after the count).
std::vector<Message> withService(const std::vector<Message>& messages, std::uint8_t service) {
  std::vector<Message> found;
  for (const Message& message : messages) {
    const std::size_t at = message.command == kSendUnitData ? 2 : 0;
    if (message.body.size() > at && message.body[at] == service) found.push_back(message);
  }
  return found;
}

std::string hexAt(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t count) {
  return hexOf({bytes.begin() + from, bytes.begin() + from + count});
}

class ConnectedMessaging : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(lib.setDeviceRoute, nullptr); }

  void start(SimulatorConfig config) {
    config.tags.push_back(*simulator::parseTagDescription("EngineSpeed:DINT=7"));
    device = StartSimulator(config);
    ASSERT_NE(device, nullptr);
  }
  int32_t route(const char* path, int32_t messaging) {
    return lib.setDeviceRoute(device->address().c_str(), device->tcpPort(), path, messaging);
  }
  // The tag's value, or -1 when the read failed.
  long readSpeed() {
    std::vector<std::uint8_t> buffer(64);
    std::uint32_t size = 64;
    if (lib.readByTag(device->address().c_str(), device->tcpPort(), kTimeout, "EngineSpeed", 1, buffer.data(),
                      &size) != 1 ||
        size != 6)
      return -1;
    ByteReader reader(buffer);
    reader.u16le();
    return static_cast<long>(reader.u32le());
  }
  int32_t writeSpeed(std::uint32_t value) {
    const std::vector<std::uint8_t> data =
        bytesOf({0xC4, 0x00, 0x01, 0x00, static_cast<int>(value & 0xFF), 0, 0, 0});
    return lib.writeByTag(device->address().c_str(), device->tcpPort(), kTimeout, "EngineSpeed", data.data(),
                          static_cast<std::uint32_t>(data.size()));
  }
  void setSpeed(std::uint8_t value) {
    device->model().setTag(*simulator::parseTagDescription("EngineSpeed:DINT=" + std::to_string(value)));
  }
  EtherNetIP_Outcome outcome() {
    EtherNetIP_Outcome last{};
    lib.getLastOutcome(&last);
    return last;
  }
  void closeConnections() { lib.closeConnections(device->address().c_str(), device->tcpPort()); }

  const AccessLibrary& lib = AccessLibrary::get();
  std::unique_ptr<simulator::DeviceSimulator> device;
};

TEST_F(ConnectedMessaging, LargeForwardOpenSendUnitDataAndForwardCloseCarryTheirFields) {
  start({});
  ASSERT_EQ(lib.setOriginator(0x1234, 0xCAFEF00D), 1);
  ASSERT_EQ(route(nullptr, ETHERNETIP_MESSAGING_CONNECTED), 1);
  EXPECT_EQ(readSpeed(), 7);
  closeConnections();
  EXPECT_EQ(device->openConnections(), 0u);

  const auto messages = messagesOf(*device);
  const auto opens = withService(messages, 0x5B);
  ASSERT_EQ(opens.size(), 1u);
  const auto& open = opens[0].body;
  ASSERT_EQ(open.size(), 6u + 40u + 6u);
  // Service, path to the Connection Manager, priority/ticks, O->T id 0 (the target's to
  // choose), then our T->O id and the connection serial, which are ours to pick.
  EXPECT_EQ(hexAt(open, 0, 12), "5B 02 20 06 24 01 05 9C 00 00 00 00");
  const std::string serial = hexAt(open, 16, 2);
  // Vendor 0x1234, serial 0xCAFEF00D, multiplier x16, reserved, RPI 2 s (0x001E8480) with
  // point-to-point, low priority, variable size 4002 (0x42000FA2) both ways, class 3
  // server transport, three words of path: port 1 slot 0, Message Router instance 1.
  EXPECT_EQ(hexAt(open, 18, 34),
            "34 12 0D F0 FE CA 02 00 00 00 80 84 1E 00 A2 0F 00 42 80 84 1E 00 A2 0F 00 42 A3 03 "
            "01 00 20 02 24 01");

  const auto reads = withService(messages, 0x4C);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].command, kSendUnitData);
  EXPECT_EQ(hexOf(reads[0].addressItem), "01 00 00 7E");  // the simulator's first O->T id
  EXPECT_EQ(hexOf(reads[0].body), "01 00 4C 07 91 0B 45 6E 67 69 6E 65 53 70 65 65 64 00 01 00");

  const auto closes = withService(messages, 0x4E);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(hexOf(closes[0].body),
            "4E 02 20 06 24 01 05 9C " + serial + " 34 12 0D F0 FE CA 03 00 01 00 20 02 24 01");
}

// What the target refuses, and the Forward Opens that follow until one is taken.
struct SizeCase {
  const char* name;
  bool refuseLarge;
  std::uint16_t largest;
  // Each Forward Open: service, then its O->T network connection parameters as sent.
  std::vector<std::string> opens;
};

class ConnectionSizes : public ConnectedMessaging, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ConnectionSizes, TheLargeOneFirstThenWhatTheTargetTakes) {
  SimulatorConfig config;
  config.controller.refuseLargeForwardOpen = GetParam().refuseLarge;
  config.controller.maxConnectionSize = GetParam().largest;
  start(config);
  ASSERT_EQ(route(nullptr, ETHERNETIP_MESSAGING_CONNECTED), 1);
  EXPECT_EQ(readSpeed(), 7);
  std::vector<std::string> opens;
  for (const Message& message : messagesOf(*device)) {
    const std::uint8_t service = message.body[0];
    if (service == 0x54) opens.push_back("54 " + hexAt(message.body, 6 + 26, 2));
    if (service == 0x5B) opens.push_back("5B " + hexAt(message.body, 6 + 26, 4));
  }
  EXPECT_EQ(opens, GetParam().opens);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ConnectionSizes,
    ::testing::Values(SizeCase{"LargeTaken", false, 4002, {"5B A2 0F 00 42"}},
                      SizeCase{"LargeRefusedStandardTaken", true, 4002, {"5B A2 0F 00 42", "54 F8 43"}},
                      // 0x0109 with 1000 in its second word: the large one again at 1000.
                      SizeCase{"SizeNamedForLarge", false, 1000, {"5B A2 0F 00 42", "5B E8 03 00 42"}},
                      // No large one; the standard one at 504 is refused naming 400 (0x190).
                      SizeCase{
                          "SizeNamedForStandard", true, 400, {"5B A2 0F 00 42", "54 F8 43", "54 90 43"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectedMessaging, NoMoreConnectionsIsNamedAndNothingElseIsSent) {
  SimulatorConfig config;
  config.controller.maxConnections = 0;
  start(config);
  ASSERT_EQ(route(nullptr, ETHERNETIP_MESSAGING_CONNECTED), 1);
  EXPECT_EQ(readSpeed(), -1);
  const EtherNetIP_Outcome last = outcome();
  EXPECT_EQ(last.kind, EtherNetIP_OutcomeCipStatus);
  EXPECT_EQ(last.generalStatus, 0x01);
  ASSERT_GE(last.extendedCount, 1);
  EXPECT_EQ(last.extended[0], 0x0113);
  // A standard Forward Open would not find a free connection either.
  EXPECT_EQ(withService(messagesOf(*device), 0x54).size(), 0u);
  EXPECT_EQ(withService(messagesOf(*device), 0x4C).size(), 0u);
}

TEST_F(ConnectedMessaging, EveryAnswerIsTheOneWithItsRequestsSequenceCount) {
  SimulatorConfig config;
  config.controller.staleConnectedAnswers = true;  // each answer comes after the one before it
  start(config);
  ASSERT_EQ(route(nullptr, ETHERNETIP_MESSAGING_CONNECTED), 1);
  for (std::uint8_t value : {11, 12, 13}) {
    setSpeed(value);
    EXPECT_EQ(readSpeed(), value);
  }
  const auto reads = withService(messagesOf(*device), 0x4C);
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(hexAt(reads[2].body, 0, 2), "03 00");
  EXPECT_EQ(device->connectionsAccepted(), 1);
}

TEST_F(ConnectedMessaging, AConnectionTheTargetDroppedIsOpenedAgainOnce) {
  SimulatorConfig config;
  config.controller.connectionTimeoutMilliseconds = 300;
  start(config);
  ASSERT_EQ(route(nullptr, ETHERNETIP_MESSAGING_CONNECTED), 1);
  EXPECT_EQ(readSpeed(), 7);
  device->dropConnections();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(readSpeed(), 7);
  // Timed out on the target's side: it closes the session with the connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(readSpeed(), 7);
  EXPECT_EQ(device->connectionsAccepted(), 3);
  EXPECT_EQ(withService(messagesOf(*device), 0x5B).size(), 3u);
}

TEST_F(ConnectedMessaging, AWriteIsNeverSentTwice) {
  start({});
  ASSERT_EQ(route(nullptr, ETHERNETIP_MESSAGING_CONNECTED), 1);
  EXPECT_EQ(writeSpeed(21), 1);
  // Dropped before the write: it goes once, on a new connection.
  device->dropConnections();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(writeSpeed(22), 1);
  EXPECT_EQ(readSpeed(), 22);
  // No answer to the write: it fails, and is not sent again on another connection.
  simulator::Faults silent;
  silent.silent = true;
  device->setFaults(silent);
  EXPECT_EQ(lib.writeByTag(device->address().c_str(), device->tcpPort(), 1, "EngineSpeed",
                           bytesOf({0xC4, 0, 1, 0, 23, 0, 0, 0}).data(), 8),
            0);
  device->setFaults({});
  EXPECT_EQ(withService(messagesOf(*device), 0x4D).size(), 3u);
}

TEST_F(ConnectedMessaging, TheAutomaticChoiceTakesAConnectionAfterServiceNotSupported) {
  SimulatorConfig config;
  config.controller.connectedTagsOnly = true;
  start(config);
  // Never set: the automatic choice.
  EXPECT_EQ(readSpeed(), 7);
  EXPECT_EQ(readSpeed(), 7);
  const auto messages = messagesOf(*device);
  // The first read went unconnected, was refused, and went again connected; the second went
  // connected at once.
  ASSERT_EQ(withService(messages, 0x52).size(), 1u);
  const auto reads = withService(messages, 0x4C);
  ASSERT_EQ(reads.size(), 2u);
  for (const Message& read : reads) EXPECT_EQ(read.command, kSendUnitData);

  // Told to stay unconnected, the refusal is the answer.
  ASSERT_EQ(route(nullptr, ETHERNETIP_MESSAGING_UNCONNECTED), 1);
  EXPECT_EQ(readSpeed(), -1);
  EXPECT_EQ(outcome().generalStatus, 0x08);
}

// A route as the device is set, the route the simulated CPU is reached by, and the Unconnected
// Send's route as sent (its size in words, a reserved byte, the port segments).
struct RouteCase {
  const char* name;
  const char* route;
  const char* controllerRoute;
  const char* sentRoute;
  std::uint16_t extendedStatus;  // 0: the read succeeds
};

class Routes : public ConnectedMessaging, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(Routes, TheUnconnectedSendCarriesTheRouteAndAWrongOneIsNamed) {
  SimulatorConfig config;
  config.controller.route = *eip::RoutePath::parse(GetParam().controllerRoute);
  start(config);
  ASSERT_EQ(route(GetParam().route, ETHERNETIP_MESSAGING_UNCONNECTED), 1);
  const long value = readSpeed();
  const auto sends = withService(messagesOf(*device), 0x52);
  ASSERT_EQ(sends.size(), 1u);
  // 52 02 20 06 24 01, ticks, size 18, the 18-byte Read Tag, then the route.
  const auto& body = sends[0].body;
  EXPECT_EQ(hexAt(body, 28, body.size() - 28), GetParam().sentRoute);
  if (GetParam().extendedStatus == 0) {
    EXPECT_EQ(value, 7);
  } else {
    EXPECT_EQ(value, -1);
    const EtherNetIP_Outcome last = outcome();
    EXPECT_EQ(last.generalStatus, 0x01);
    ASSERT_GE(last.extendedCount, 1);
    EXPECT_EQ(last.extended[0], GetParam().extendedStatus);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Routes,
    ::testing::Values(RouteCase{"DefaultSlotZero", nullptr, "1,0", "01 00 01 00", 0},
                      RouteCase{"SlotThree", "1,3", "1,3", "01 00 01 03", 0},
                      RouteCase{"WrongSlot", nullptr, "1,3", "01 00 01 00", 0x0312},
                      RouteCase{"WrongPort", "3,0", "1,0", "01 00 03 00", 0x0311},
                      // Port 2 with the link address "10.1.2.3" as an extended link address.
                      RouteCase{"ExtendedLinkAddress", "2,10.1.2.3,1,0", "2,10.1.2.3,1,0",
                                "06 00 12 08 31 30 2E 31 2E 32 2E 33 01 00", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectedMessaging, AControllerWithoutRouteTakesAConnectionWithTheMessageRouterPathAlone) {
  SimulatorConfig config;
  config.controller.route = eip::RoutePath{};
  config.controller.connectedTagsOnly = true;
  start(config);
  ASSERT_EQ(route("none", ETHERNETIP_MESSAGING_CONNECTED), 1);
  EXPECT_EQ(readSpeed(), 7);
  const auto opens = withService(messagesOf(*device), 0x5B);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(hexAt(opens[0].body, opens[0].body.size() - 6, 6), "A3 02 20 02 24 01");
  EXPECT_EQ(withService(messagesOf(*device), 0x52).size(), 0u);
}

TEST_F(ConnectedMessaging, AnEPathRequestTakesTheRouteOnlyWhenOneIsSet) {
  SimulatorConfig config;
  config.controller.route = eip::RoutePath::slot(3);
  start(config);
  std::vector<std::uint8_t> buffer(64);
  std::uint32_t size = 64;
  ASSERT_EQ(
      lib.read(device->address().c_str(), device->tcpPort(), kTimeout, 0x0E, 1, 1, 1, buffer.data(), &size),
      1);
  EXPECT_EQ(withService(messagesOf(*device), 0x52).size(), 0u);
  ASSERT_EQ(route("1,3", ETHERNETIP_MESSAGING_AUTOMATIC), 1);
  size = 64;
  ASSERT_EQ(
      lib.read(device->address().c_str(), device->tcpPort(), kTimeout, 0x0E, 1, 1, 1, buffer.data(), &size),
      1);
  const auto sends = withService(messagesOf(*device), 0x52);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(hexAt(sends[0].body, 10, sends[0].body.size() - 10),
            "0E 06 21 00 01 00 25 00 01 00 31 00 01 00 01 00 01 03");
}

TEST_F(ConnectedMessaging, ARouteThatCannotBeReadIsRefusedAndChangesNothing) {
  start({});
  for (const char* bad : {"1", "0,1", "1,", "x,0", "1,0,2"}) EXPECT_EQ(route(bad, 0), 0) << bad;
  EXPECT_EQ(route("1,0", 7), 0);
  EXPECT_EQ(readSpeed(), 7);
}

TEST(SimulatedConnectionManager, ASecondForwardOpenWithTheSameTriadIsADuplicate) {
  simulator::DeviceModel model(SimulatorConfig{});
  simulator::ConnectionService connections(model);
  // A standard Forward Open: ticks, O->T 0, T->O 0x1000, serial 7, vendor 0x1234, serial
  // 0xCAFEF00D, x16, RPI 2 s with 504 bytes both ways, class 3, path 1,0 + Message Router.
  eip::MessageRouterRequest open{
      .service = 0x54,
      .path = bytesOf({0x20, 0x06, 0x24, 0x01}),
      .data = bytesOf({0x05, 0x9C, 0,    0,    0,    0,    0x00, 0x10, 0,    0,    0x07, 0x00, 0x34, 0x12,
                       0x0D, 0xF0, 0xFE, 0xCA, 0x02, 0,    0,    0,    0x80, 0x84, 0x1E, 0x00, 0xF8, 0x43,
                       0x80, 0x84, 0x1E, 0x00, 0xF8, 0x43, 0xA3, 0x03, 0x01, 0x00, 0x20, 0x02, 0x24, 0x01})};
  const auto now = simulator::ConnectionService::Clock::now();
  const auto first = connections.answerConnectionRequest(open, 1, now);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->generalStatus, 0x00);
  const auto second = connections.answerConnectionRequest(open, 2, now);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->generalStatus, 0x01);
  EXPECT_EQ(second->additionalStatus, std::vector<std::uint16_t>{0x0100});
  // The refusal echoes the triad, the remaining path size and a reserved byte.
  EXPECT_EQ(hexOf(second->data), "07 00 34 12 0D F0 FE CA 00 00");
  EXPECT_EQ(connections.openConnections(), 1u);
  // The connection times out after RPI x 16 without a message.
  EXPECT_TRUE(connections.expire(now + std::chrono::seconds(31)).empty());
  EXPECT_EQ(connections.expire(now + std::chrono::seconds(32)), std::vector<int>{1});
}

}  // namespace
}  // namespace quillmar::testing
