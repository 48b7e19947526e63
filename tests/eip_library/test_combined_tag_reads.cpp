// Combined tag reads against the simulator: one routed Multiple Service Packet of bare Read Tags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes/byte_reader.h"
#include "eip/library/wire/encapsulation_header.h"
#include "tests/common/loopback_devices.h"
#include "tests/eip_library/access_library.h"

namespace quillmar::testing {
namespace {

constexpr std::uint32_t kTimeout = 2;

class CombinedTagReads : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }

  void start(const simulator::Faults& faults, bool connectedTagsOnly = false) {
    simulator::SimulatorConfig config;
    config.recordedPacketLimit = 1000;
    config.controller.connectedTagsOnly = connectedTagsOnly;
    config.faults = faults;
    for (const char* tag : {"A:DINT=5", "Bc:INT=-2", "Big:DINT[1000]"}) {
      config.tags.push_back(*simulator::parseTagDescription(tag));
    }
    for (int i = 0; i < 60; ++i) {
      config.tags.push_back(*simulator::parseTagDescription(name(i) + ":DINT=" + std::to_string(i)));
    }
    device = testing::StartSimulator(config);
  }

  static std::string name(int i) { return "Line_" + std::to_string(100 + i) + "_Level"; }

  struct Result {
    std::uint32_t messages = 0;
    std::vector<std::vector<std::uint8_t>> answers;  // empty where the item's result is 0
  };

  Result read(const std::vector<std::string>& names, std::uint16_t count = 1) {
    std::vector<std::vector<std::uint8_t>> buffers(names.size(), std::vector<std::uint8_t>(8000));
    std::vector<EtherNetIP_ReadItem> items(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      items[i] = EtherNetIP_ReadItem{.tagName = names[i].c_str(),
                                     .elementCount = count,
                                     .service = 0,
                                     .classId = 0,
                                     .instanceId = 0,
                                     .attributeId = 0,
                                     .output = buffers[i].data(),
                                     .outputSize = 8000,
                                     .result = 0,
                                     .generalStatus = 0};
    }
    Result result;
    EXPECT_EQ(lib.readMultiple(device->address().c_str(), device->tcpPort(), kTimeout, items.data(),
                               static_cast<std::uint32_t>(items.size()), &result.messages),
              1);
    for (std::size_t i = 0; i < names.size(); ++i) {
      buffers[i].resize(items[i].result ? items[i].outputSize : 0);
      result.answers.push_back(buffers[i]);
    }
    return result;
  }

  // A controller that serves tags only on connections, reached on a connection.
  void startConnected() {
    start({}, true);
    ASSERT_EQ(lib.setDeviceRoute(device->address().c_str(), device->tcpPort(), nullptr,
                                 ETHERNETIP_MESSAGING_CONNECTED),
              1);
  }
  void TearDown() override {
    if (device) lib.closeConnections(device->address().c_str(), device->tcpPort());
  }

  // The sizes of the connected messages (SendUnitData, command 0x70) received, in order.
  std::vector<std::size_t> connectedMessageSizes() const {
    std::vector<std::size_t> sizes;
    for (const auto& packet : device->receivedPackets()) {
      const auto decoded = eip::EncapsulationPacket::decode(packet.bytes);
      if (decoded && decoded->header.command == 0x70) sizes.push_back(decoded->data.size());
    }
    return sizes;
  }

  const AccessLibrary& lib = AccessLibrary::get();
  std::unique_ptr<simulator::DeviceSimulator> device;
};

TEST_F(CombinedTagReads, TwoTagsTravelAsOnePacketInsideOneUnconnectedSend) {
  const Result result = read({"A", "Bc"});
  EXPECT_EQ(result.messages, 1u);
  EXPECT_EQ(hexOf(result.answers[0]), "C4 00 05 00 00 00");
  EXPECT_EQ(hexOf(result.answers[1]), "C3 00 FE FF");
  const auto requests = device->receivedMessageRequests();
  ASSERT_EQ(requests.size(), 1u);
  // Unconnected Send to the Connection Manager (52, 2 words, 20 06 24 01); priority and ticks
  // 05 9C; 28 bytes of request: Multiple Service Packet (0A) to the Message Router (2 words,
  // 20 02 24 01), two services at offsets 6 and 14, each a bare Read Tag of one element;
  // route size 1 word, reserved, port 1, slot 0.
  EXPECT_EQ(hexOf(requests[0]),
            "52 02 20 06 24 01 05 9C 1C 00 "
            "0A 02 20 02 24 01 02 00 06 00 0E 00 "
            "4C 02 91 01 41 00 01 00 "
            "4C 02 91 02 42 63 01 00 "
            "01 00 01 00");
}

TEST_F(CombinedTagReads, TwentyTagsFitOneMessageAndMoreTakeMoreMessages) {
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back(name(i));
  Result result = read(names);
  EXPECT_EQ(result.messages, 1u);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(result.answers[i].size(), 6u) << i;
    EXPECT_EQ(result.answers[i][2], i) << i;
  }
  device->clearReceived();

  for (int i = 20; i < 60; ++i) names.push_back(name(i));
  result = read(names);
  // Each Read Tag of a 14-character name is 22 bytes and an offset of 2: 20 of them fit the
  // 504 bytes beside the 23 of routing and packet; 60 take three messages.
  EXPECT_EQ(result.messages, 3u);
  for (const auto& request : device->receivedMessageRequests()) EXPECT_LE(request.size(), 504u);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(result.answers[i].size(), 6u) << i;
}

TEST_F(CombinedTagReads, AnAnswerTooLargeForThePacketIsReadAloneInFragments) {
  const Result result = read({"A", "Big", "Bc"}, 1);
  EXPECT_EQ(result.messages, 1u);
  const Result whole = read({"A", "Big"}, 1000);  // A has one element: asking for 1000 fails
  EXPECT_TRUE(whole.answers[0].empty());
  ASSERT_EQ(whole.answers[1].size(), 2u + 4000u);
  // The packet, then Big alone: a Read Tag and its Read Tag Fragmented pieces.
  EXPECT_GT(whole.messages, 2u);
}

TEST_F(CombinedTagReads, ATargetThatRefusesPacketsIsReadOneByOneAndRemembered) {
  simulator::Faults faults;
  faults.refuseMultipleService = true;
  start(faults);
  Result result = read({"A", "Bc"});
  EXPECT_EQ(result.messages, 3u);  // the refused packet, then each alone
  EXPECT_EQ(hexOf(result.answers[0]), "C4 00 05 00 00 00");
  result = read({"A", "Bc"});
  EXPECT_EQ(result.messages, 2u);
}

TEST_F(CombinedTagReads, ANameThatCannotBeATagIsNotSent) {
  const Result result = read({"A", "Not a tag", "Bc"});
  EXPECT_EQ(result.messages, 1u);
  EXPECT_TRUE(result.answers[1].empty());
  EXPECT_EQ(hexOf(result.answers[2]), "C3 00 FE FF");
}

TEST_F(CombinedTagReads, SixtyTagsTakeOneMessageOnALargeConnection) {
  startConnected();
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) names.push_back(name(i));
  // The first packet opens the connection (504 bytes until its size is known); the next call
  // packs to the connection's 4002 bytes less the sequence count.
  read(names);
  device->clearReceived();
  const Result result = read(names);
  EXPECT_EQ(result.messages, 1u);
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(result.answers[i].size(), 6u) << i;
    EXPECT_EQ(result.answers[i][2], i) << i;
  }
  // One SendUnitData: 60 Read Tags of 20 bytes with their offsets are 1320 bytes, more than an
  // unconnected message holds; nothing went unconnected.
  const auto sizes = connectedMessageSizes();
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_GT(sizes[0], 1320u);
  EXPECT_TRUE(device->receivedMessageRequests().empty());
}

TEST_F(CombinedTagReads, AThousandDintArrayReadsWholeOverAConnection) {
  startConnected();
  auto big = *device->model().tag("Big");
  big.values.resize(4000);
  for (std::size_t i = 0; i < 1000; ++i) big.values[i * 4] = static_cast<std::uint8_t>(i);
  big.values[3999] = 0x7E;
  device->model().setTag(big);
  std::vector<std::uint8_t> buffer(8000);
  std::uint32_t size = 8000;
  ASSERT_EQ(lib.readByTag(device->address().c_str(), device->tcpPort(), kTimeout, "Big", 1000, buffer.data(),
                          &size),
            1)
      << [&] {
           EtherNetIP_Outcome last{};
           lib.getLastOutcome(&last);
           return std::to_string(last.kind) + " " + std::to_string(last.generalStatus);
         }();
  ASSERT_EQ(size, 2u + 4000u);
  EXPECT_EQ(buffer[0], 0xC4);
  for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(buffer[2 + i * 4], static_cast<std::uint8_t>(i)) << i;
  EXPECT_EQ(buffer[2 + 3999], 0x7E);
  // On the large connection the answer needs two pieces: a Read Tag and one Read Tag
  // Fragmented; nothing went unconnected but the Large Forward Open.
  EXPECT_EQ(connectedMessageSizes().size(), 2u);
  for (const auto& request : device->receivedMessageRequests()) EXPECT_EQ(request.at(0), 0x5B);
}

}  // namespace
}  // namespace quillmar::testing
