// Explicit messages through the loaded access library against the simulator: wire bytes and results.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "bytes/byte_reader.h"
#include "tests/common/loopback_devices.h"
#include "tests/eip_library/access_library.h"

namespace quillmar::testing {
namespace {

using simulator::AttributeDefinition;
using simulator::SimulatorConfig;
using simulator::TagDefinition;

constexpr std::uint32_t kTimeout = 2;

class ExplicitMessaging : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(lib.read, nullptr);
    SimulatorConfig config;
    config.identity.productName = "Pump 7";
    config.tags.push_back(*simulator::parseTagDescription("EngineSpeed:SINT=7"));
    config.tags.push_back(*simulator::parseTagDescription("Speeds:REAL[2]=1.5,-2"));
    config.tags.push_back(*simulator::parseTagDescription("Big:DINT[200]"));
    config.attributes.push_back(*simulator::parseAttributeDescription("100/1/1=010203040506"));
    config.attributes.push_back(*simulator::parseAttributeDescription("100/1/2="));
    config.attributes.push_back(*simulator::parseAttributeDescription("100/1/3=00000000"));
    config.attributes.push_back(*simulator::parseAttributeDescription("100/1/4:ro=0000"));
    device = testing::StartSimulator(config);
  }

  int32_t read(std::uint8_t service, std::uint16_t cls, std::uint16_t instance, std::uint16_t attribute,
               std::vector<std::uint8_t>& buffer, std::uint32_t& size) {
    return lib.read(device->address().c_str(), device->tcpPort(), kTimeout, service, cls, instance, attribute,
                    buffer.data(), &size);
  }
  int32_t readTag(const char* name, std::uint16_t count, std::vector<std::uint8_t>& buffer, std::uint32_t& size) {
    return lib.readByTag(device->address().c_str(), device->tcpPort(), kTimeout, name, count, buffer.data(), &size);
  }
  std::string lastRequest() const {
    auto requests = device->receivedMessageRequests();
    return requests.empty() ? "" : hexOf(requests.back());
  }

  const AccessLibrary& lib = AccessLibrary::get();
  std::unique_ptr<simulator::DeviceSimulator> device;
};

TEST_F(ExplicitMessaging, EPathReadSendsThreeSixteenBitSegmentsInOneSession) {
  std::vector<std::uint8_t> buffer(5000);
  std::uint32_t size = 5000;
  ASSERT_EQ(read(0x0E, 1, 1, 7, buffer, size), 1);
  EXPECT_EQ(hexOf({buffer.begin(), buffer.begin() + size}), "06 50 75 6D 70 20 37");  // "Pump 7"

  // RegisterSession, one SendRRData, UnRegisterSession on one connection.
  const auto packets = device->receivedPackets();
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(hexOf(packets[0].bytes),
            "65 00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00");
  ByteReader header(packets[1].bytes);
  EXPECT_EQ(header.u16le(), 0x6F);
  EXPECT_EQ(header.u16le(), 30);
  const std::uint32_t handle = header.u32le();
  EXPECT_NE(handle, 0u);
  const std::vector<std::uint8_t> data(packets[1].bytes.begin() + 24, packets[1].bytes.end());
  EXPECT_EQ(hexOf(data),
            "00 00 00 00 00 00 02 00 00 00 00 00 B2 00 0E 00 "
            "0E 06 21 00 01 00 25 00 01 00 31 00 07 00");
  ByteReader goodbye(packets[2].bytes);
  EXPECT_EQ(goodbye.u16le(), 0x66);
  EXPECT_EQ(goodbye.u16le(), 0);
  EXPECT_EQ(goodbye.u32le(), handle);
  EXPECT_EQ(packets[2].bytes.size(), 24u);
  for (const auto& packet : packets) EXPECT_EQ(packet.connection, 1);
}

TEST_F(ExplicitMessaging, ReadTagOfOddNameIsPaddedAndRoutedThroughTheConnectionManager) {
  std::vector<std::uint8_t> buffer(5000);
  std::uint32_t size = 5000;
  ASSERT_EQ(readTag("EngineSpeed", 1, buffer, size), 1);
  EXPECT_EQ(hexOf({buffer.begin(), buffer.begin() + size}), "C2 00 07");
  EXPECT_EQ(lastRequest(),
            "52 02 20 06 24 01 05 9C 12 00 4C 07 91 0B 45 6E 67 69 6E 65 53 70 65 65 64 00 01 00 01 00 01 00");
}

TEST_F(ExplicitMessaging, ReadTagOfEvenNameHasNoPadAndReturnsTypeAndValues) {
  std::vector<std::uint8_t> buffer(5000);
  std::uint32_t size = 5000;
  ASSERT_EQ(readTag("Speeds", 2, buffer, size), 1);
  // REAL 1.5 and -2.0 after the type code 0x00CA.
  EXPECT_EQ(hexOf({buffer.begin(), buffer.begin() + size}), "CA 00 00 00 C0 3F 00 00 00 C0");
  EXPECT_EQ(lastRequest(), "52 02 20 06 24 01 05 9C 0C 00 4C 04 91 06 53 70 65 65 64 73 02 00 01 00 01 00");
}

TEST_F(ExplicitMessaging, WriteTagWithOddDataPadsTheEmbeddedRequestAndKeepsItsOddSize) {
  const auto data = bytesOf({0xC2, 0x00, 0x01, 0x00, 0x05});
  ASSERT_EQ(lib.writeByTag(device->address().c_str(), device->tcpPort(), kTimeout, "EngineSpeed", data.data(),
                           static_cast<std::uint32_t>(data.size())),
            1);
  EXPECT_EQ(lastRequest(),
            "52 02 20 06 24 01 05 9C 15 00 4D 07 91 0B 45 6E 67 69 6E 65 53 70 65 65 64 00 C2 00 01 00 05 00 "
            "01 00 01 00");
  EXPECT_EQ(device->model().tag("EngineSpeed")->values, bytesOf({5}));
}

TEST_F(ExplicitMessaging, WriteSendsTheCallersServiceAndDataAndChangesTheAttribute) {
  const auto value = bytesOf({0x78, 0x56, 0x34, 0x12});
  ASSERT_EQ(lib.write(device->address().c_str(), device->tcpPort(), kTimeout, 0x10, 100, 1, 3, value.data(), 4), 1);
  EXPECT_EQ(lastRequest(), "10 06 21 00 64 00 25 00 01 00 31 00 03 00 78 56 34 12");
  EXPECT_EQ(device->model().attribute(100, 1, 3), value);
  // A refused write (read-only attribute, general status 0x0E) fails.
  EXPECT_EQ(lib.write(device->address().c_str(), device->tcpPort(), kTimeout, 0x10, 100, 1, 4, value.data(), 2), 0);
}

TEST_F(ExplicitMessaging, AttributeZeroIsStillSentAsASegment) {
  std::vector<std::uint8_t> buffer(5000);
  std::uint32_t size = 5000;
  ASSERT_EQ(read(0x01, 100, 1, 0, buffer, size), 1);
  EXPECT_EQ(lastRequest(), "01 06 21 00 64 00 25 00 01 00 31 00 00 00");
  EXPECT_EQ(size, 6u + 4u + 2u);  // Get Attribute All: every attribute of the instance
}

struct BufferCase {
  const char* name;
  const char* address;  // nullptr: the simulator's
  std::uint16_t attribute;
  std::uint32_t capacity;
  int32_t result;
  std::uint32_t sizeAfter;
};

TEST_F(ExplicitMessaging, OutputBufferContract) {
  const BufferCase cases[] = {
      {"six bytes into 5000", nullptr, 1, 5000, 1, 6},
      {"six bytes into 4", nullptr, 1, 4, 0, 4},
      {"six bytes into exactly 6", nullptr, 1, 6, 1, 6},
      {"empty answer", nullptr, 2, 5000, 1, 0},
      {"host name", "localhost", 1, 5000, 0, 5000},
      {"short address", "127.1", 1, 5000, 0, 5000},
  };
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> buffer(5000, 0xAA);
    std::uint32_t size = c.capacity;
    const char* address = c.address ? c.address : device->address().c_str();
    EXPECT_EQ(lib.read(address, device->tcpPort(), kTimeout, 0x0E, 100, 1, c.attribute, buffer.data(), &size),
              c.result);
    EXPECT_EQ(size, c.sizeAfter);
    const std::size_t written = c.result == 1 ? size : 0;
    if (written == 6) {
      EXPECT_EQ(hexOf({buffer.begin(), buffer.begin() + 6}), "01 02 03 04 05 06");
    }
    for (std::size_t i = written; i < buffer.size(); ++i) {
      if (buffer[i] != 0xAA) {
        ADD_FAILURE() << "byte " << i << " was touched";
        break;
      }
    }
  }
}

TEST_F(ExplicitMessaging, NonZeroGeneralStatusFailsEvenWithData) {
  std::vector<std::uint8_t> buffer(5000, 0xAA);
  std::uint32_t size = 5000;
  EXPECT_EQ(read(0x0E, 100, 1, 9, buffer, size), 0);  // 0x14 attribute not supported
  EXPECT_EQ(read(0x0E, 100, 7, 1, buffer, size), 0);  // 0x05 object does not exist
  EXPECT_EQ(readTag("Missing", 1, buffer, size), 0);
  EXPECT_EQ(size, 5000u);
  EXPECT_EQ(buffer[0], 0xAA);

  simulator::Faults faults;
  faults.forcedGeneralStatus = 0x06;
  device->setFaults(faults);
  EXPECT_EQ(readTag("EngineSpeed", 1, buffer, size), 0);
  EXPECT_EQ(size, 5000u);
}

TEST_F(ExplicitMessaging, EveryReadOpensItsOwnConnectionAndSession) {
  std::vector<std::uint8_t> buffer(5000);
  std::uint32_t size = 5000;
  ASSERT_EQ(read(0x0E, 1, 1, 1, buffer, size), 1);
  size = 5000;
  ASSERT_EQ(read(0x0E, 1, 1, 1, buffer, size), 1);
  EXPECT_EQ(device->connectionsAccepted(), 2);
  const std::vector<std::uint16_t> expected = {0x65, 0x6F, 0x66, 0x65, 0x6F, 0x66};
  EXPECT_EQ(device->receivedCommands(), expected);
}

TEST_F(ExplicitMessaging, AnAdapterThatKeepsTheConnectionOpenIsServedAndLeftByTheLibrary) {
  simulator::Faults faults;
  faults.keepOpenAfterUnregister = true;
  device->setFaults(faults);
  std::vector<std::uint8_t> buffer(5000);
  for (int i = 0; i < 3; ++i) {
    std::uint32_t size = 5000;
    ASSERT_EQ(read(0x0E, 100, 1, 1, buffer, size), 1);
    EXPECT_EQ(size, 6u);
  }
  const std::uint8_t data[] = {9, 9, 9, 9};
  ASSERT_EQ(lib.write(device->address().c_str(), device->tcpPort(), kTimeout, 0x10, 100, 1, 3, data, 4), 1);
  EXPECT_EQ(device->connectionsAccepted(), 4);
  // Each connection carried one whole session. The library no longer waits for the device
  // after its goodbye, so the last one may still be on its way, and the connections' threads
  // may record in any order.
  auto sessions = [&] {
    std::map<int, std::vector<std::uint16_t>> commands;
    for (const auto& packet : device->receivedPackets()) {
      commands[packet.connection].push_back(
          static_cast<std::uint16_t>(packet.bytes[0] | (packet.bytes[1] << 8)));
    }
    return commands;
  };
  const std::vector<std::uint16_t> session = {0x65, 0x6F, 0x66};
  const std::map<int, std::vector<std::uint16_t>> expected = {
      {1, session}, {2, session}, {3, session}, {4, session}};
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (sessions() != expected && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(sessions(), expected);
}

TEST_F(ExplicitMessaging, TagNameLongerThan255BytesFailsWithoutSending) {
  const std::string name(256, 'A');
  std::vector<std::uint8_t> buffer(16);
  std::uint32_t size = 16;
  EXPECT_EQ(readTag(name.c_str(), 1, buffer, size), 0);
  EXPECT_EQ(device->connectionsAccepted(), 0);
  // 255 bytes is the longest name the segment can carry: sent, and refused by the device.
  const std::string longest(255, 'A');
  EXPECT_EQ(readTag(longest.c_str(), 1, buffer, size), 0);
  ASSERT_EQ(device->receivedMessageRequests().size(), 1u);
  EXPECT_EQ(device->receivedMessageRequests()[0][10 + 3], 0xFF);  // the segment's length byte
}

TEST_F(ExplicitMessaging, NoDiagnosticLineAfterInit) {
  std::vector<std::uint8_t> buffer(2);
  std::uint32_t size = 2;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(read(0x0E, 100, 1, 1, buffer, size), 0);  // buffer too small
  EXPECT_EQ(read(0x0E, 100, 1, 9, buffer, size), 0);  // error status
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace quillmar::testing
