// Combined tag reads against the simulator: one routed Multiple Service Packet of bare Read Tags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/loopback_devices.h"
#include "tests/eip_library/access_library.h"

namespace quillmar::testing {
namespace {

constexpr std::uint32_t kTimeout = 2;

class CombinedTagReads : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }

  void start(const simulator::Faults& faults) {
    simulator::SimulatorConfig config;
    config.recordedPacketLimit = 1000;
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

}  // namespace
}  // namespace quillmar::testing
