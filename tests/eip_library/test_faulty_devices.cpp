// Silent, refusing and misbehaving devices: every call fails with 0, in bounded time, touching nothing.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/common/loopback_devices.h"
#include "tests/eip_library/access_library.h"

namespace quillmar::testing {
namespace {

using Clock = std::chrono::steady_clock;
using simulator::Faults;
using simulator::ReplyCorruption;

// The tests start a simulated device, switch one fault on with setFaults or stop the device, and
// then call the access library through its function pointers. Before a call the output buffer is
// filled with 0xAA and the size set to 5000, so that untouched() can tell whether a failed call
// wrote to either. Elapsed time comes from a steady clock, which changes to the system time cannot
// disturb.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class FaultyDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps googletest from running the test body, so no test calls
    // through a null pointer.
    ASSERT_NE(lib.read, nullptr);
    simulator::SimulatorConfig config;
    config.attributes.push_back(*simulator::parseAttributeDescription("100/1/1=010203040506"));
    config.tags.push_back(*simulator::parseTagDescription("Counter:DINT=42"));
    device = testing::StartSimulator(config);
  }

  // Refills the buffer and size first, so untouched() speaks of the latest call alone. It asks for
  // 100/1/1, the six-byte attribute configured in SetUp, hence the size of 6 after a success.
  int32_t read(std::uint32_t timeout = 2) {
    size = 5000;
    buffer.assign(5000, 0xAA);
    return lib.read(device->address().c_str(), device->tcpPort(), timeout, 0x0E, 100, 1, 1, buffer.data(), &size);
  }
  bool untouched() const {
    return size == 5000 && std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xAA; });
  }

  const AccessLibrary& lib = AccessLibrary::get();
  std::unique_ptr<simulator::DeviceSimulator> device;
  std::vector<std::uint8_t> buffer;
  std::uint32_t size = 0;
};

TEST_F(FaultyDevice, SilentDeviceFailsWithinTheTimeOut) {
  Faults faults;
  faults.silent = true;
  device->setFaults(faults);
  const auto start = Clock::now();
  EXPECT_EQ(read(1), 0);
  const double elapsed = secondsSince(start);
  // The lower bound shows that the call really waited out its one second; the upper one leaves
  // half a second for overhead.
  EXPECT_GE(elapsed, 0.95);
  EXPECT_LT(elapsed, 1.5);
  EXPECT_TRUE(untouched());
}

TEST_F(FaultyDevice, SlowDeviceWithinTheTimeOutSucceeds) {
  Faults faults;
  faults.delayMilliseconds = 150;
  device->setFaults(faults);
  EXPECT_EQ(read(1), 1);
  EXPECT_EQ(size, 6u);
}

TEST_F(FaultyDevice, RefusedPortFailsAtOnce) {
  // Address and port are taken while the device still runs. After stop() the connection is
  // refused, and the 0.5 second limit against a time-out of 10 shows that the call did not wait
  // for an answer.
  const std::string address = device->address();
  const std::uint16_t port = device->tcpPort();
  device->stop();
  const auto start = Clock::now();
  size = 5000;
  buffer.assign(5000, 0xAA);
  EXPECT_EQ(lib.read(address.c_str(), port, 10, 0x0E, 100, 1, 1, buffer.data(), &size), 0);
  EXPECT_LT(secondsSince(start), 0.5);
  EXPECT_TRUE(untouched());
}

TEST_F(FaultyDevice, BrokenAnswersFailAndLeaveTheOutputAlone) {
  const struct {
    const char* name;
    ReplyCorruption corruption;
  } cases[] = {
      {"truncated", ReplyCorruption::kTruncated},
      {"lying encapsulation length", ReplyCorruption::kLyingLength},
      {"item length past the end", ReplyCorruption::kMalformedCpf},
      {"three-byte response", ReplyCorruption::kShortResponse},
      {"additional status past the end", ReplyCorruption::kLyingAdditionalStatus},
      {"no data item", ReplyCorruption::kMissingDataItem},
      {"other session handle", ReplyCorruption::kWrongSessionHandle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Faults faults;
    faults.corruption = c.corruption;
    device->setFaults(faults);
    const auto start = Clock::now();
    EXPECT_EQ(read(1), 0);
    EXPECT_TRUE(untouched());
    EXPECT_LT(secondsSince(start), 1.5);

    // A tag write of one DINT: type 0xC4, count 1, four value bytes, 8 in all.
    const auto data = bytesOf({0xC4, 0x00, 0x01, 0x00, 1, 2, 3, 4});
    EXPECT_EQ(lib.writeByTag(device->address().c_str(), device->tcpPort(), 1, "Counter", data.data(), 8), 0);
    std::uint32_t tagSize = 5000;
    EXPECT_EQ(lib.readByTag(device->address().c_str(), device->tcpPort(), 1, "Counter", 1, buffer.data(), &tagSize), 0);
    EXPECT_EQ(tagSize, 5000u);
  }
  // The same device answers properly again once the fault is cleared.
  device->setFaults({});
  EXPECT_EQ(read(1), 1);
  EXPECT_EQ(size, 6u);
}

TEST_F(FaultyDevice, NullArgumentsFail) {
  std::uint32_t capacity = 16;
  std::uint8_t out[16];
  EXPECT_EQ(lib.read(nullptr, device->tcpPort(), 1, 0x0E, 100, 1, 1, out, &capacity), 0);
  EXPECT_EQ(lib.read(device->address().c_str(), device->tcpPort(), 1, 0x0E, 100, 1, 1, out, nullptr), 0);
  EXPECT_EQ(lib.readByTag(device->address().c_str(), device->tcpPort(), 1, nullptr, 1, out, &capacity), 0);
  EXPECT_EQ(lib.write(device->address().c_str(), device->tcpPort(), 1, 0x10, 100, 1, 1, nullptr, 6), 0);
  // 70000 does not fit 16 bits; cut down it would become 4464, a valid port. The capacity check
  // below covers all the calls that were given it.
  EXPECT_EQ(lib.read(device->address().c_str(), 70000, 1, 0x0E, 100, 1, 1, out, &capacity), 0);
  EXPECT_EQ(capacity, 16u);
}

}  // namespace
}  // namespace quillmar::testing
