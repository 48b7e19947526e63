// Why a message call failed: the outcome each kind of device fault leaves for the calling thread.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/common/loopback_devices.h"
#include "tests/eip_library/access_library.h"

namespace quillmar::testing {
namespace {

using simulator::Faults;
using simulator::ReplyCorruption;

class CallOutcome : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_NE(lib.getLastOutcome, nullptr);
    simulator::SimulatorConfig config;
    config.attributes.push_back(*simulator::parseAttributeDescription("100/1/1=010203040506"));
    config.tags.push_back(*simulator::parseTagDescription("Counter:DINT=42"));
    device = testing::StartSimulator(config);
  }

  EtherNetIP_Outcome lastOutcome() const {
    EtherNetIP_Outcome outcome{};
    outcome.kind = -1;
    EXPECT_EQ(lib.getLastOutcome(&outcome), 1);
    return outcome;
  }

  int32_t read(std::uint8_t service, std::uint16_t classId, std::uint16_t attribute,
               std::uint32_t capacity = 5000, std::uint32_t timeout = 2) {
    buffer.assign(5000, 0);
    size = capacity;
    return lib.read(device->address().c_str(), device->tcpPort(), timeout, service, classId, 1, attribute,
                    buffer.data(), &size);
  }

  int32_t readTag(const char* name, std::uint16_t count) {
    buffer.assign(5000, 0);
    size = 5000;
    return lib.readByTag(device->address().c_str(), device->tcpPort(), 2, name, count, buffer.data(), &size);
  }

  const AccessLibrary& lib = AccessLibrary::get();
  std::unique_ptr<simulator::DeviceSimulator> device;
  std::vector<std::uint8_t> buffer;
  std::uint32_t size = 0;
};

TEST_F(CallOutcome, CipStatusesOfTheDeviceAreGivenWithTheirExtendedWords) {
  const struct {
    const char* what;
    std::function<int32_t(CallOutcome&)> call;
    std::uint8_t general;
    std::vector<std::uint16_t> extended;
  } cases[] = {
      {"unknown class", [](CallOutcome& t) { return t.read(0x0E, 0x99, 1); }, 0x05, {}},
      {"unsupported service", [](CallOutcome& t) { return t.read(0x4B, 100, 1); }, 0x08, {}},
      {"unknown attribute", [](CallOutcome& t) { return t.read(0x0E, 100, 9); }, 0x14, {}},
      {"tag not found", [](CallOutcome& t) { return t.readTag("Missing", 1); }, 0x05, {}},
      {"beyond the tag's end", [](CallOutcome& t) { return t.readTag("Counter", 5); }, 0xFF, {0x2105}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(*this), 0);
    const EtherNetIP_Outcome outcome = lastOutcome();
    EXPECT_EQ(outcome.kind, EtherNetIP_OutcomeCipStatus);
    EXPECT_EQ(outcome.generalStatus, c.general);
    ASSERT_EQ(outcome.extendedCount, c.extended.size());
    for (std::size_t i = 0; i < c.extended.size(); ++i) EXPECT_EQ(outcome.extended[i], c.extended[i]);
    EXPECT_EQ(outcome.encapsulationStatus, 0u);
  }
  // A success afterwards replaces the failure.
  EXPECT_EQ(read(0x0E, 100, 1), 1);
  const EtherNetIP_Outcome success = lastOutcome();
  EXPECT_EQ(success.kind, EtherNetIP_OutcomeSuccess);
  EXPECT_EQ(success.generalStatus, 0);
  EXPECT_EQ(success.extendedCount, 0);
}

TEST_F(CallOutcome, ConnectionFaultsAreToldApart) {
  {
    SCOPED_TRACE("silent device");
    Faults faults;
    faults.silent = true;
    device->setFaults(faults);
    EXPECT_EQ(read(0x0E, 100, 1, 5000, 1), 0);
    EXPECT_EQ(lastOutcome().kind, EtherNetIP_OutcomeTimeout);
  }
  const struct {
    const char* what;
    ReplyCorruption corruption;
    int32_t kind;
  } cases[] = {
      {"half an answer, then closed", ReplyCorruption::kTruncated, EtherNetIP_OutcomeConnectionClosed},
      {"short Message Router answer", ReplyCorruption::kShortResponse, EtherNetIP_OutcomeMalformedAnswer},
      {"additional status past the end", ReplyCorruption::kLyingAdditionalStatus,
       EtherNetIP_OutcomeMalformedAnswer},
      {"no data item", ReplyCorruption::kMissingDataItem, EtherNetIP_OutcomeMalformedAnswer},
      {"item length past the packet", ReplyCorruption::kMalformedCpf, EtherNetIP_OutcomeMalformedAnswer},
      {"another session handle", ReplyCorruption::kWrongSessionHandle, EtherNetIP_OutcomeMalformedAnswer},
      {"refused in the header", ReplyCorruption::kEncapsulationStatus, EtherNetIP_OutcomeEncapsulationStatus},
      {"answer to another service", ReplyCorruption::kWrongService, EtherNetIP_OutcomeMalformedAnswer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Faults faults;
    faults.corruption = c.corruption;
    device->setFaults(faults);
    EXPECT_EQ(read(0x0E, 100, 1), 0);
    const EtherNetIP_Outcome outcome = lastOutcome();
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.encapsulationStatus,
              c.corruption == ReplyCorruption::kEncapsulationStatus ? 0x0003u : 0u);
  }
  device->setFaults(Faults{});
  {
    SCOPED_TRACE("answer longer than the buffer");
    EXPECT_EQ(read(0x0E, 100, 1, 4), 0);
    EXPECT_EQ(lastOutcome().kind, EtherNetIP_OutcomeAnswerTooLong);
  }
  {
    SCOPED_TRACE("refused port");
    const std::string address = device->address();
    const std::uint16_t port = device->tcpPort();
    device->stop();
    std::uint32_t capacity = 10;
    std::uint8_t out[10];
    EXPECT_EQ(lib.read(address.c_str(), port, 2, 0x0E, 100, 1, 1, out, &capacity), 0);
    EXPECT_EQ(lastOutcome().kind, EtherNetIP_OutcomeConnectionRefused);
  }
}

TEST_F(CallOutcome, ArgumentsRefusedBeforeSendingSaySo) {
  std::uint32_t capacity = 10;
  std::uint8_t out[10];
  EXPECT_EQ(lib.read("device.local", device->tcpPort(), 1, 0x0E, 100, 1, 1, out, &capacity), 0);
  EXPECT_EQ(lastOutcome().kind, EtherNetIP_OutcomeBadArguments);
  EXPECT_EQ(lib.read(device->address().c_str(), device->tcpPort(), 1, 0x0E, 100, 1, 1, nullptr, &capacity),
            0);
  EXPECT_EQ(lastOutcome().kind, EtherNetIP_OutcomeBadArguments);
  EXPECT_EQ(
      lib.writeByTag(device->address().c_str(), device->tcpPort(), 1, std::string(300, 'T').c_str(), out, 4),
      0);
  EXPECT_EQ(lastOutcome().kind, EtherNetIP_OutcomeBadArguments);
  EXPECT_EQ(device->connectionsAccepted(), 0);
  EXPECT_EQ(lib.getLastOutcome(nullptr), 0);
}

// A combined read that refuses its arguments says so itself: a caller stamps the thread's last
// outcome on every item, so the reason of the call before (here a CIP status) must not stay.
TEST_F(CallOutcome, ACombinedReadThatRefusesItsArgumentsSaysSo) {
  ASSERT_NE(lib.readMultiple, nullptr);
  EtherNetIP_ReadItem item{};
  item.service = 0x0E;
  item.classId = 100;
  item.instanceId = 1;
  item.attributeId = 1;
  const std::string deviceAddress = device->address();
  const int32_t devicePort = device->tcpPort();
  const struct {
    const char* what;
    const char* address;
    int32_t port;
    EtherNetIP_ReadItem* items;
  } cases[] = {
      {"no item list", deviceAddress.c_str(), devicePort, nullptr},
      {"a host name", "device.local", devicePort, &item},
      {"no address", nullptr, devicePort, &item},
      {"a port beyond 65535", deviceAddress.c_str(), 70000, &item},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(read(0x0E, 0x99, 1), 0);
    ASSERT_EQ(lastOutcome().kind, EtherNetIP_OutcomeCipStatus);
    std::uint32_t messages = 77;
    EXPECT_EQ(lib.readMultiple(c.address, c.port, 1, c.items, 1, &messages), 0);
    EXPECT_EQ(lastOutcome().kind, EtherNetIP_OutcomeBadArguments);
    EXPECT_EQ(messages, 77u);
  }
}

TEST_F(CallOutcome, EachThreadKeepsItsOwn) {
  EXPECT_EQ(read(0x0E, 0x99, 1), 0);
  std::thread other([this] {
    EtherNetIP_Outcome outcome{};
    outcome.kind = 77;
    // A thread that has made no call has nothing to say, and leaves the record alone.
    EXPECT_EQ(lib.getLastOutcome(&outcome), 0);
    EXPECT_EQ(outcome.kind, 77);
    std::uint32_t capacity = 100;
    std::uint8_t out[100];
    EXPECT_EQ(lib.read(device->address().c_str(), device->tcpPort(), 2, 0x0E, 100, 1, 1, out, &capacity), 1);
    EXPECT_EQ(lib.getLastOutcome(&outcome), 1);
    EXPECT_EQ(outcome.kind, EtherNetIP_OutcomeSuccess);
  });
  other.join();
  const EtherNetIP_Outcome mine = lastOutcome();
  EXPECT_EQ(mine.kind, EtherNetIP_OutcomeCipStatus);
  EXPECT_EQ(mine.generalStatus, 0x05);
}

}  // namespace
}  // namespace quillmar::testing

namespace quillmar::testing {
namespace {

// A program that closes abandons its calls: a read waiting for a silent device ends at once
// instead of at its time-out, later calls fail at once too, and the next initialisation
// makes the library usable again.
TEST_F(CallOutcome, AbandonedCallsEndAtOnceUntilTheNextInit) {
  ASSERT_NE(lib.abandonCalls, nullptr);
  Faults faults;
  faults.silent = true;
  device->setFaults(faults);

  int32_t result = -1;
  EtherNetIP_Outcome outcome{};
  const auto started = std::chrono::steady_clock::now();
  std::thread caller([&] {
    result = read(0x0E, 100, 1, 5000, 30);
    lib.getLastOutcome(&outcome);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(lib.abandonCalls(), 1);
  caller.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(outcome.kind, EtherNetIP_OutcomeConnectionClosed);
  // Far inside the 30 s time-out: the wait was ended, not run out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

  device->setFaults(Faults{});
  EXPECT_EQ(read(0x0E, 100, 1), 0) << "a call after abandoning fails without waiting";
  EXPECT_EQ(lastOutcome().kind, EtherNetIP_OutcomeConnectionClosed);

  ASSERT_EQ(lib.init(), 1);
  EXPECT_EQ(read(0x0E, 100, 1), 1);
  EXPECT_EQ(size, 6u);
}

}  // namespace
}  // namespace quillmar::testing
