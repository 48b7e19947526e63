// Combined reads through the loaded access library against the simulator: packed, refused, split, and over a
// batch.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/common/loopback_devices.h"
#include "tests/eip_library/access_library.h"

namespace quillmar::testing {
namespace {

using simulator::Faults;
using simulator::SimulatorConfig;

constexpr std::uint32_t kTimeout = 2;
constexpr std::uint8_t kGetAttributeSingle = 0x0E;
constexpr std::uint8_t kMultipleServicePacket = 0x0A;

// One read as the test describes it: a tag read when tag is set, an EPath read otherwise.
struct Read {
  const char* tag = nullptr;
  std::uint16_t count = 1;
  std::uint16_t classId = 100, instanceId = 1, attributeId = 1;
  std::uint32_t capacity = 512;
  std::uint8_t service = kGetAttributeSingle;
};

struct Outcome {
  int32_t result = 0;
  std::vector<std::uint8_t> bytes;  // what the output holds afterwards (capacity bytes)
  std::uint32_t size = 0;           // the out size, untouched on failure
  bool operator==(const Outcome&) const = default;
};

class CombinedReads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(lib.readMultiple, nullptr);
    device = testing::StartSimulator(configuration());
  }

  static SimulatorConfig configuration() {
    SimulatorConfig config;
    for (std::uint16_t attribute = 1; attribute <= 100; ++attribute) {
      config.attributes.push_back(
          {100,
           1,
           attribute,
           {static_cast<std::uint8_t>(attribute), 0x11, 0x22, static_cast<std::uint8_t>(~attribute)},
           true});
    }
    // Two answers that cannot share one packet's reply.
    config.attributes.push_back({100, 2, 1, std::vector<std::uint8_t>(300, 0xA1), true});
    config.attributes.push_back({100, 2, 2, std::vector<std::uint8_t>(300, 0xA2), true});
    config.tags.push_back(*simulator::parseTagDescription("EngineSpeed:REAL=1500.5"));
    config.tags.push_back(*simulator::parseTagDescription("TankLevels:INT[3]=10,20,30"));
    return config;
  }

  const char* address() const { return device->address().c_str(); }
  int port() const { return device->tcpPort(); }

  Outcome single(const Read& read) const {
    Outcome outcome;
    outcome.bytes.assign(read.capacity, 0xEE);
    outcome.size = read.capacity;
    outcome.result = read.tag != nullptr
                         ? lib.readByTag(address(), port(), kTimeout, read.tag, read.count,
                                         outcome.bytes.data(), &outcome.size)
                         : lib.read(address(), port(), kTimeout, read.service, read.classId, read.instanceId,
                                    read.attributeId, outcome.bytes.data(), &outcome.size);
    return outcome;
  }

  // The combined call; statuses receives each item's general status.
  std::vector<Outcome> combined(const std::vector<Read>& reads, std::uint32_t* messages = nullptr,
                                std::vector<int32_t>* statuses = nullptr) const {
    std::vector<Outcome> outcomes(reads.size());
    std::vector<EtherNetIP_ReadItem> items(reads.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
      outcomes[i].bytes.assign(reads[i].capacity, 0xEE);
      items[i] = EtherNetIP_ReadItem{reads[i].tag,
                                     reads[i].count,
                                     reads[i].service,
                                     reads[i].classId,
                                     reads[i].instanceId,
                                     reads[i].attributeId,
                                     outcomes[i].bytes.data(),
                                     reads[i].capacity,
                                     7,
                                     7};
    }
    EXPECT_EQ(lib.readMultiple(address(), port(), kTimeout, items.data(),
                               static_cast<std::uint32_t>(items.size()), messages),
              1);
    for (std::size_t i = 0; i < reads.size(); ++i) {
      outcomes[i].result = items[i].result;
      outcomes[i].size = items[i].outputSize;
      if (statuses) statuses->push_back(items[i].generalStatus);
    }
    return outcomes;
  }

  static std::vector<Read> attributes(std::uint16_t first, std::uint16_t last) {
    std::vector<Read> reads;
    for (std::uint16_t attribute = first; attribute <= last; ++attribute)
      reads.push_back({.attributeId = attribute});
    return reads;
  }

  // How many of the requests the simulator received were packets, and how many in all.
  std::pair<std::size_t, std::size_t> packetsAndRequests() const {
    const auto requests = device->receivedMessageRequests();
    std::size_t packets = 0;
    for (const auto& request : requests) packets += !request.empty() && request[0] == kMultipleServicePacket;
    return {packets, requests.size()};
  }

  void expectSameAsSingles(const std::vector<Read>& reads, const std::vector<Outcome>& outcomes) const {
    for (std::size_t i = 0; i < reads.size(); ++i) {
      SCOPED_TRACE("item " + std::to_string(i));
      EXPECT_EQ(outcomes[i], single(reads[i]));
    }
  }

  const AccessLibrary& lib = AccessLibrary::get();
  std::unique_ptr<simulator::DeviceSimulator> device;
};

TEST_F(CombinedReads, EachItemGetsTheResultStatusAndBytesOfItsOwnSingleRead) {
  std::vector<Read> reads = attributes(1, 12);
  reads.push_back({.classId = 1, .instanceId = 1, .attributeId = 7});  // the product name
  reads.push_back({.attributeId = 200});                               // no such attribute
  reads.push_back({.tag = "EngineSpeed"});
  reads.push_back({.tag = "TankLevels", .count = 3});
  reads.push_back({.tag = "TankLevels", .count = 4});  // beyond the end
  reads.push_back({.tag = "NoSuchTag"});
  reads.push_back({.attributeId = 3, .capacity = 2});                    // the caller's buffer is too small
  reads.push_back({.classId = 100, .instanceId = 9, .attributeId = 1});  // no such object
  reads.push_back({.classId = 1, .instanceId = 1, .attributeId = 0, .service = 0x01});  // Get Attribute All
  std::uint32_t messages = 0;
  std::vector<int32_t> statuses;
  const auto outcomes = combined(reads, &messages, &statuses);
  // The EPath reads in one packet, the tag reads in one routed packet of their own; a failed
  // read in the first drops the session, as after any failed request.
  EXPECT_EQ(messages, 2u);
  EXPECT_EQ(packetsAndRequests(), std::make_pair(std::size_t{1}, std::size_t{2}));
  EXPECT_EQ(device->connectionsAccepted(), 2);
  EXPECT_EQ(statuses[12], 0);
  EXPECT_EQ(statuses[13], 0x14);
  EXPECT_EQ(statuses[16], 0xFF);
  EXPECT_EQ(statuses[17], 0x05);
  EXPECT_EQ(statuses[18], 0);  // answered, but it did not fit the caller's buffer
  EXPECT_EQ(outcomes[18].result, 0);
  EXPECT_EQ(statuses[19], 0x05);
  ASSERT_EQ(outcomes[0].size, 4u);
  EXPECT_EQ(outcomes[0].bytes[0], 1);
  expectSameAsSingles(reads, outcomes);
}

TEST_F(CombinedReads, AHundredAttributesTakeAtMostCeilOfAHundredOverWhatFitsAPacket) {
  // A Get Attribute Single with three 16-bit segments is 14 bytes and an offset of 2: 31 of
  // them fit the 504 bytes beside the packet's own 8.
  constexpr std::uint32_t kFits = (504 - 8) / (14 + 2);
  const auto reads = attributes(1, 100);
  std::uint32_t messages = 0;
  const auto outcomes = combined(reads, &messages);
  EXPECT_EQ(messages, (100 + kFits - 1) / kFits);
  EXPECT_EQ(packetsAndRequests(), std::make_pair(std::size_t{4}, std::size_t{4}));
  for (const auto& request : device->receivedMessageRequests()) EXPECT_LE(request.size(), 504u);
  expectSameAsSingles(reads, outcomes);
}

TEST_F(CombinedReads, AnAdapterThatRefusesPacketsIsReadOneByOneAndRemembered) {
  Faults refuses;
  refuses.refuseMultipleService = true;
  device->setFaults(refuses);
  const auto reads = attributes(1, 20);
  std::uint32_t messages = 0;
  const auto first = combined(reads, &messages);
  EXPECT_EQ(messages, 21u);  // the refused packet, then each read alone
  EXPECT_EQ(packetsAndRequests(), std::make_pair(std::size_t{1}, std::size_t{21}));
  expectSameAsSingles(reads, first);

  device->clearReceived();
  EXPECT_EQ(combined(reads, &messages), first);
  EXPECT_EQ(messages, 20u);
  EXPECT_EQ(packetsAndRequests(), std::make_pair(std::size_t{0}, std::size_t{20}));
}

TEST_F(CombinedReads, AnswersThatDoNotFitThePacketReplyAreAskedAgainAlone) {
  const std::vector<Read> reads = {
      {.instanceId = 2, .attributeId = 1}, {.instanceId = 2, .attributeId = 2}, {.attributeId = 5}};
  std::uint32_t messages = 0;
  std::vector<int32_t> statuses;
  const auto outcomes = combined(reads, &messages, &statuses);
  EXPECT_EQ(messages, 2u);
  EXPECT_EQ(statuses, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(outcomes[1].size, 300u);
  expectSameAsSingles(reads, outcomes);
}

TEST_F(CombinedReads, AnotherGeneralStatusOfThePacketSendsItsReadsAloneWithoutRemembering) {
  Faults stateConflict;
  stateConflict.forcedGeneralStatus = 0x0C;
  device->setFaults(stateConflict);
  const auto reads = attributes(1, 5);
  for (int call = 0; call < 2; ++call) {
    std::uint32_t messages = 0;
    std::vector<int32_t> statuses;
    const auto outcomes = combined(reads, &messages, &statuses);
    EXPECT_EQ(messages, 6u);
    EXPECT_EQ(statuses, std::vector<int32_t>(5, 0x0C));
    expectSameAsSingles(reads, outcomes);
  }
}

TEST_F(CombinedReads, ASilentAdapterFailsEveryItemWithoutAnAnswer) {
  Faults silent;
  silent.silent = true;
  device->setFaults(silent);
  std::vector<Read> reads = attributes(1, 3);
  std::vector<EtherNetIP_ReadItem> items(3);
  std::vector<std::uint8_t> buffer(16);
  for (std::size_t i = 0; i < 3; ++i) {
    items[i] = EtherNetIP_ReadItem{
        nullptr, 1, kGetAttributeSingle, 100, 1, reads[i].attributeId, buffer.data(), 16, 7, 7};
  }
  EXPECT_EQ(lib.readMultiple(address(), port(), 1, items.data(), 3, nullptr), 1);
  for (const auto& item : items) {
    EXPECT_EQ(item.result, 0);
    EXPECT_EQ(item.generalStatus, -1);
    EXPECT_EQ(item.outputSize, 16u);
  }
  EXPECT_EQ(lib.readMultiple("not an address", port(), 1, items.data(), 3, nullptr), 0);
  EXPECT_EQ(lib.readMultiple(address(), port(), 1, nullptr, 3, nullptr), 0);
  EXPECT_EQ(lib.readMultiple(address(), port(), 1, nullptr, 0, nullptr), 1);
}

TEST_F(CombinedReads, ShareTheThreadsBatchAndReplaceASessionTheAdapterDroppedWithoutSendingTwice) {
  ASSERT_EQ(lib.beginBatch(address(), port()), 1);
  const auto reads = attributes(1, 10);
  const auto before = combined(reads);
  EXPECT_EQ(combined(reads), before);
  EXPECT_EQ(device->connectionsAccepted(), 1);

  device->dropConnections();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  device->clearReceived();
  EXPECT_EQ(combined(reads), before);
  EXPECT_EQ(device->connectionsAccepted(), 2);
  EXPECT_EQ(packetsAndRequests(), std::make_pair(std::size_t{1}, std::size_t{1}));

  // A write on a batch's session the adapter dropped goes out once, on a fresh session.
  device->dropConnections();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  device->clearReceived();
  const std::uint8_t value[] = {9, 8, 7, 6};
  EXPECT_EQ(lib.write(address(), port(), kTimeout, 0x10, 100, 1, 4, value, 4), 1);
  EXPECT_EQ(device->receivedMessageRequests().size(), 1u);
  EXPECT_EQ(device->connectionsAccepted(), 3);
  EXPECT_EQ(lib.endBatch(address(), port()), 1);
  EXPECT_EQ(device->model().attribute(100, 1, 4), std::vector<std::uint8_t>(value, value + 4));
}

}  // namespace
}  // namespace quillmar::testing
