// Batches through the loaded access library against the simulator: one session per batch, dropped on failure.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bytes/byte_reader.h"
#include "tests/common/loopback_devices.h"
#include "tests/eip_library/access_library.h"

namespace quillmar::testing {
namespace {

using simulator::Faults;
using simulator::ReplyCorruption;
using simulator::SimulatorConfig;

constexpr std::uint32_t kTimeout = 2;
constexpr std::uint16_t kRegisterSession = 0x65;
constexpr std::uint16_t kUnRegisterSession = 0x66;
constexpr std::uint16_t kSendRRData = 0x6F;

class SessionBatches : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(lib.beginBatch, nullptr);
    ASSERT_NE(lib.endBatch, nullptr);
    device = testing::StartSimulator(configuration());
  }

  static SimulatorConfig configuration() {
    SimulatorConfig config;
    config.tags.push_back(*simulator::parseTagDescription("EngineSpeed:SINT=7"));
    config.attributes.push_back(*simulator::parseAttributeDescription("100/1/1=0102"));
    return config;
  }

  const char* address() const { return device->address().c_str(); }
  int32_t begin() const { return lib.beginBatch(address(), device->tcpPort()); }
  int32_t end() const { return lib.endBatch(address(), device->tcpPort()); }
  int32_t readAttribute(std::uint16_t attribute, std::uint32_t timeout = kTimeout) {
    std::uint32_t size = sizeof buffer;
    return lib.read(address(), device->tcpPort(), timeout, 0x0E, 100, 1, attribute, buffer, &size);
  }
  // One call of each of the four message functions.
  void sendOneOfEach() {
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(lib.read(address(), device->tcpPort(), kTimeout, 0x0E, 100, 1, 1, buffer, &size), 1);
    size = sizeof buffer;
    EXPECT_EQ(lib.readByTag(address(), device->tcpPort(), kTimeout, "EngineSpeed", 1, buffer, &size), 1);
    const std::uint8_t value[] = {3, 4};
    EXPECT_EQ(lib.write(address(), device->tcpPort(), kTimeout, 0x10, 100, 1, 1, value, 2), 1);
    const std::uint8_t tagData[] = {0xC2, 0x00, 0x01, 0x00, 0x09};
    EXPECT_EQ(lib.writeByTag(address(), device->tcpPort(), kTimeout, "EngineSpeed", tagData, 5), 1);
  }

  const AccessLibrary& lib = AccessLibrary::get();
  std::unique_ptr<simulator::DeviceSimulator> device;
  unsigned char buffer[512] = {};
};

TEST_F(SessionBatches, CarryEveryMessageCallOfTheThreadOverOneSessionWithUnchangedRequests) {
  sendOneOfEach();
  const auto alone = device->receivedMessageRequests();
  ASSERT_EQ(device->connectionsAccepted(), 4);
  device->clearReceived();

  ASSERT_EQ(begin(), 1);
  EXPECT_EQ(begin(), 1);  // beginning it again keeps the one batch
  sendOneOfEach();
  EXPECT_EQ(device->connectionsAccepted(), 5);
  ASSERT_EQ(end(), 1);
  EXPECT_EQ(end(), 0);  // nothing left to end

  // EPath and tag requests keep their own path packing and bytes on the shared session.
  EXPECT_EQ(device->receivedMessageRequests(), alone);
  const std::vector<std::uint16_t> commands = {kRegisterSession, kSendRRData, kSendRRData,
                                               kSendRRData,      kSendRRData, kUnRegisterSession};
  EXPECT_EQ(device->receivedCommands(), commands);
  const auto packets = device->receivedPackets();
  ByteReader first(packets[1].bytes);
  first.u16le();
  first.u16le();
  const std::uint32_t handle = first.u32le();
  for (const auto& packet : packets) {
    EXPECT_EQ(packet.connection, 5);
    ByteReader reader(packet.bytes);
    reader.u16le();
    reader.u16le();
    if (&packet != &packets.front()) {
      EXPECT_EQ(reader.u32le(), handle);
    }
  }

  // After the end every call is on its own again.
  EXPECT_EQ(readAttribute(1), 1);
  EXPECT_EQ(device->connectionsAccepted(), 6);
}

TEST_F(SessionBatches, AFailedCallDropsTheSessionAndTheNextCallOpensAFreshOne) {
  struct Case {
    const char* what;
    Faults faults;
    std::uint16_t attribute;
    std::uint32_t timeout;
  };
  Faults errorStatus;
  errorStatus.forcedGeneralStatus = 0x08;
  Faults closesAfterError;
  closesAfterError.closeAfterErrorStatus = true;
  Faults truncated;
  truncated.corruption = ReplyCorruption::kTruncated;
  Faults wrongHandle;
  wrongHandle.corruption = ReplyCorruption::kWrongSessionHandle;
  Faults silent;
  silent.silent = true;
  Faults wrongService;
  wrongService.corruption = ReplyCorruption::kWrongService;
  const Case cases[] = {
      {"answer to another service", wrongService, 1, kTimeout},
      {"error status, adapter stays", errorStatus, 1, kTimeout},
      {"missing attribute, adapter closes after the error", closesAfterError, 9, kTimeout},
      {"truncated answer, adapter closes", truncated, 1, kTimeout},
      {"answer for another session", wrongHandle, 1, kTimeout},
      {"no answer within the time-out", silent, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device = testing::StartSimulator(configuration());
    ASSERT_EQ(begin(), 1);
    EXPECT_EQ(readAttribute(1), 1);
    device->setFaults(c.faults);
    EXPECT_EQ(readAttribute(c.attribute, c.timeout), 0);
    device->setFaults({});
    // The adapter that closed after the error gets a good request next, as in a read cycle.
    EXPECT_EQ(readAttribute(1), 1);
    EXPECT_EQ(readAttribute(1), 1);
    EXPECT_EQ(device->connectionsAccepted(), 2);
    EXPECT_EQ(end(), 1);
  }
}

TEST_F(SessionBatches, AnAnswerRepeatedLateIsNeverTakenForTheNextRequestsAnswer) {
  SimulatorConfig config = configuration();
  for (std::uint16_t attribute = 2; attribute <= 8; ++attribute) {
    simulator::AttributeDefinition definition;
    definition.classId = 100;
    definition.instanceId = 1;
    definition.attributeId = attribute;
    definition.value = {static_cast<std::uint8_t>(attribute), 0xA0};
    config.attributes.push_back(definition);
  }
  device = testing::StartSimulator(config);
  Faults repeats;
  repeats.corruption = ReplyCorruption::kRepeatedAnswer;
  device->setFaults(repeats);
  ASSERT_EQ(begin(), 1);
  int failed = 0;
  for (int round = 0; round < 5; ++round) {
    for (std::uint16_t attribute = 2; attribute <= 8; ++attribute) {
      SCOPED_TRACE(attribute);
      std::uint32_t size = sizeof buffer;
      if (lib.read(address(), device->tcpPort(), kTimeout, 0x0E, 100, 1, attribute, buffer, &size) == 1) {
        // Whatever arrived first, a value given out is the value of the attribute asked for.
        ASSERT_EQ(size, 2u);
        EXPECT_EQ(buffer[0], attribute);
        EXPECT_EQ(buffer[1], 0xA0);
      } else {
        ++failed;
        EtherNetIP_Outcome outcome{};
        ASSERT_EQ(lib.getLastOutcome(&outcome), 1);
        EXPECT_EQ(outcome.kind, EtherNetIP_OutcomeMalformedAnswer);
      }
    }
  }
  EXPECT_EQ(end(), 1);
  // The late copies were caught (each dropping the session), not silently skipped.
  EXPECT_GT(failed, 0);
  EXPECT_GT(device->connectionsAccepted(), 1);
}

TEST_F(SessionBatches, BelongToTheirThreadAndAdapterAndEndWithTheirThread) {
  auto other = testing::StartSimulator(configuration());
  ASSERT_EQ(begin(), 1);
  std::thread([&] {
    EXPECT_EQ(readAttribute(1), 1);
    EXPECT_EQ(readAttribute(1), 1);
  }).join();
  EXPECT_EQ(device->connectionsAccepted(), 2);
  std::uint32_t size = sizeof buffer;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(lib.read(other->address().c_str(), other->tcpPort(), kTimeout, 0x0E, 100, 1, 1, buffer, &size), 1);
  }
  EXPECT_EQ(other->connectionsAccepted(), 2);
  EXPECT_EQ(end(), 1);

  // A thread that ends with its batch still open says goodbye all the same.
  std::thread([&] {
    EXPECT_EQ(lib.beginBatch(other->address().c_str(), other->tcpPort()), 1);
    EXPECT_EQ(lib.read(other->address().c_str(), other->tcpPort(), kTimeout, 0x0E, 100, 1, 1, buffer, &size), 1);
  }).join();
  EXPECT_EQ(other->connectionsAccepted(), 3);
  EXPECT_EQ(other->receivedCommands().back(), kUnRegisterSession);

  EXPECT_EQ(lib.beginBatch("pump.local", device->tcpPort()), 0);
  EXPECT_EQ(lib.beginBatch(address(), 70000), 0);
  EXPECT_EQ(lib.beginBatch(nullptr, device->tcpPort()), 0);
  EXPECT_EQ(lib.endBatch("10.0.0.1", 44818), 0);
}

}  // namespace
}  // namespace quillmar::testing
