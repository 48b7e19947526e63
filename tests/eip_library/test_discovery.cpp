// Discovery through the loaded access library against simulators sharing one loopback UDP port.
#include <gtest/gtest.h>

#include <chrono>

#include "eip/library/discovery_manager.h"
#include "eip/library/list_identity_reply.h"
#include "tests/common/loopback_devices.h"
#include "tests/eip_library/access_library.h"
#include "tools/simulator/discovery_answers.h"

namespace quillmar::testing {
namespace {

constexpr const char* kLoopbackBroadcast = "127.255.255.255";

simulator::SimulatorConfig deviceConfig(std::uint16_t udpPort, const std::string& name, std::uint32_t serial) {
  simulator::SimulatorConfig config;
  config.udpPort = udpPort;
  config.identity.productName = name;
  config.identity.serialNumber = serial;
  return config;
}

std::string expectedRecord(const std::string& address, unsigned port, const simulator::DeviceIdentity& id,
                           const std::string& nameText) {
  return "device;" + address + "\ndevice.port;" + std::to_string(port) + "\ndevice.vendor_id;" +
         std::to_string(id.vendorId) + "\ndevice.device_type;" + std::to_string(id.deviceType) +
         "\ndevice.product_code;" + std::to_string(id.productCode) + "\ndevice.revision_major;" +
         std::to_string(id.revisionMajor) + "\ndevice.revision_minor;" + std::to_string(id.revisionMinor) +
         "\ndevice.status;" + std::to_string(id.status) + "\ndevice.serial_number;" +
         std::to_string(id.serialNumber) + "\ndevice.product_name;" + nameText + "\n";
}

std::string expectedRecord(const std::string& address, unsigned port, const simulator::DeviceIdentity& id) {
  return expectedRecord(address, port, id, id.productName);
}

class Discovery : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(lib.discover, nullptr); }
  int32_t discover(const char* address, int port, std::uint32_t capacity = 10000) {
    text.assign(10000, '#');
    size = capacity;
    return lib.discover(address, port, 1, text.data(), &size);
  }
  std::string result() const { return text.substr(0, size); }

  const AccessLibrary& lib = AccessLibrary::get();
  std::string text;
  std::uint32_t size = 0;
};

TEST_F(Discovery, TwoDevicesGiveTwoRecordsInArrivalOrder) {
  auto first = testing::StartSimulator(deviceConfig(0, "Alpha;Beta", 4000000000u));
  first->model().setIdentity([&] {
    auto id = first->model().identity();
    id.vendorId = 65535;
    id.deviceType = 43;
    id.productCode = 7;
    id.revisionMajor = 255;
    id.revisionMinor = 0;
    id.status = 0x0030;
    return id;
  }());
  auto config = deviceConfig(first->udpPort(), "Line\nBreak\r", 17);
  config.advertisedAddress = "127.9.9.9";
  config.advertisedPort = 2222;
  config.faults.delayMilliseconds = 150;  // answers second
  auto second = testing::StartSimulator(config);

  ASSERT_EQ(discover(kLoopbackBroadcast, first->udpPort()), 1);
  EXPECT_EQ(result(), expectedRecord(first->address(), first->tcpPort(), first->model().identity()) +
                          expectedRecord("127.9.9.9", 2222, second->model().identity(),
                                         "Line\xE2\x90\x8A"
                                         "Break\xE2\x90\x8D"));
  EXPECT_EQ(text[size], '#');  // no terminator

  // Both got exactly one ListIdentity request: a bare 24-byte header.
  for (auto* device : {first.get(), second.get()}) {
    const auto packets = device->receivedPackets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(hexOf(packets[0].bytes),
              "63 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  }
}

TEST_F(Discovery, UnicastSearchIsAnsweredOnlyByTheDeviceItNames) {
  auto first = testing::StartSimulator(deviceConfig(0, "First", 1));
  auto second = testing::StartSimulator(deviceConfig(first->udpPort(), "Second", 2));
  ASSERT_EQ(discover(second->address().c_str(), first->udpPort()), 1);
  EXPECT_EQ(result(), expectedRecord(second->address(), second->tcpPort(), second->model().identity()));
  EXPECT_TRUE(first->receivedPackets().empty());
}

TEST_F(Discovery, NoDeviceGivesAnEmptyText) {
  auto device = testing::StartSimulator(deviceConfig(0, "Nobody", 1));
  const std::uint16_t port = device->udpPort();
  device->stop();
  ASSERT_EQ(discover(kLoopbackBroadcast, port), 1);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(text[0], '#');
}

TEST_F(Discovery, FailuresLeaveTheOutputAlone) {
  auto device = testing::StartSimulator(deviceConfig(0, "Unit", 1));
  // Text longer than the buffer.
  EXPECT_EQ(discover(kLoopbackBroadcast, device->udpPort(), 20), 0);
  EXPECT_EQ(size, 20u);
  // Unusable broadcast addresses fail without waiting.
  for (const char* address : {"", "localhost", "127.255.255", "300.1.1.1"}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(discover(address, device->udpPort()), 0);
    EXPECT_EQ(size, 10000u);
  }
  EXPECT_EQ(discover(nullptr, device->udpPort()), 0);
}

TEST_F(Discovery, BrokenAnswersAreSkippedAndTheGoodOnesKept) {
  auto good = testing::StartSimulator(deviceConfig(0, "Good", 1));
  // A device whose only answer is broken, and one that floods every kind of broken datagram
  // around its good answer, twice over.
  simulator::SimulatorConfig brokenConfig = deviceConfig(good->udpPort(), "Broken", 2);
  brokenConfig.faults.corruption = simulator::ReplyCorruption::kMalformedCpf;
  auto broken = testing::StartSimulator(brokenConfig);
  simulator::SimulatorConfig floodConfig = deviceConfig(good->udpPort(), "Flood", 3);
  floodConfig.faults.malformedAnswers = 2 * static_cast<unsigned>(simulator::MalformedAnswerKind::kCount);
  floodConfig.faults.delayMilliseconds = 150;  // answers after the good device
  auto flood = testing::StartSimulator(floodConfig);

  ASSERT_EQ(discover(kLoopbackBroadcast, good->udpPort()), 1);
  EXPECT_EQ(result(), expectedRecord(good->address(), good->tcpPort(), good->model().identity()) +
                          expectedRecord(flood->address(), flood->tcpPort(), flood->model().identity()));
}

TEST_F(Discovery, EveryBrokenAnswerOfTheFloodIsRejectedByTheParser) {
  // Otherwise the flood above would not test what it claims.
  eip::IdentityItem identity;
  identity.address = 0x7F000001;
  identity.productName = "Unit";
  for (unsigned kind = 0; kind < static_cast<unsigned>(simulator::MalformedAnswerKind::kCount); ++kind) {
    SCOPED_TRACE(kind);
    auto datagram = simulator::malformedAnswer(static_cast<simulator::MalformedAnswerKind>(kind),
                                               eip::EncapsulationHeader{}, identity);
    datagram.resize(std::min(datagram.size(), eip::DiscoveryManager::kMaxAnswerSize));
    EXPECT_FALSE(eip::ListIdentityReply::decode(datagram).has_value());
  }
}

TEST_F(Discovery, AnAdvertisedAddressThatNamesNoHostIsReplacedByTheSender) {
  for (const char* advertised : {"0.0.0.0", "224.0.0.1", "255.255.255.255"}) {
    SCOPED_TRACE(advertised);
    auto config = deviceConfig(0, "Unset", 5);
    config.advertisedAddress = advertised;
    config.attributes.push_back(*simulator::parseAttributeDescription("100/1/1=2A"));
    auto device = testing::StartSimulator(config);
    ASSERT_EQ(discover(kLoopbackBroadcast, device->udpPort()), 1);
    EXPECT_EQ(result(), expectedRecord(device->address(), device->tcpPort(), device->model().identity()));
    // Reads then reach the device that answered, not this machine's wildcard address.
    std::uint8_t value[8];
    std::uint32_t valueSize = sizeof value;
    ASSERT_EQ(lib.read(device->address().c_str(), device->tcpPort(), 1, 0x0E, 100, 1, 1, value, &valueSize),
              1);
    EXPECT_EQ(valueSize, 1u);
  }
}

}  // namespace
}  // namespace quillmar::testing
