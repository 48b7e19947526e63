// Class 1 I/O connections through the loaded access library against the simulated adapter on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bytes/byte_writer.h"
#include "tests/common/loopback_devices.h"
#include "tests/eip_library/access_library.h"
#include "tests/eip_library/io_test_support.h"
#include "tools/simulator/demo_device.h"

namespace quillmar::testing {
namespace {

constexpr std::uint32_t kTimeout = 2;

class IoConnections : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(io.open, nullptr) << "the library offers no I/O functions";
    auto config = IoAdapterConfig(NextLoopbackAddress());
    config.recordedPacketLimit = kRecordedPacketLimit;
    device = StartSimulator(config);
    ASSERT_NE(device->ioAdapter(), nullptr);
  }
  void TearDown() override {
    for (const std::int32_t handle : open) io.close(handle, kTimeout);
  }

  std::int32_t openConnection(const EtherNetIP_IoParameters& parameters, EtherNetIP_Outcome& outcome) {
    std::int32_t handle = 0;
    if (io.open(device->address().c_str(), device->tcpPort(), kTimeout, &parameters, &outcome, &handle) ==
        1) {
      open.push_back(handle);
      return handle;
    }
    return 0;
  }
  std::int32_t openConnection(std::int32_t kind) {
    EtherNetIP_Outcome outcome{};
    const std::int32_t handle = openConnection(IoParameters(kind, local.c_str()), outcome);
    EXPECT_NE(handle, 0) << "kind " << outcome.kind << " status " << int(outcome.generalStatus);
    return handle;
  }
  void closeConnection(std::int32_t handle) {
    EXPECT_EQ(io.close(handle, kTimeout), 1);
    std::erase(open, handle);
  }
  std::vector<std::uint8_t> receive(std::int32_t handle, EtherNetIP_IoPacket& packet) {
    std::vector<std::uint8_t> data(64);
    if (io.receive(handle, 1000, &packet, data.data(), static_cast<std::uint32_t>(data.size())) != 1)
      return {};
    data.resize(packet.length);
    return data;
  }
  EtherNetIP_IoStatistics statistics(std::int32_t handle) {
    EtherNetIP_IoStatistics figures{};
    EXPECT_EQ(io.getStatistics(handle, &figures), 1);
    return figures;
  }
  // Waits until the condition holds, for at most two seconds.
  template <typename Condition>
  bool eventually(Condition condition) {
    for (int i = 0; i < 200; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
  }

  const EtherNetIP_IoFunctions& io = IoLibrary();
  std::unique_ptr<simulator::DeviceSimulator> device;
  std::string local = NextLoopbackAddress();
  std::vector<std::int32_t> open;
};

TEST_F(IoConnections, ForwardOpenCarriesClassOneParametersAndTheAssemblyPath) {
  const std::int32_t handle = openConnection(EtherNetIP_IoExclusiveOwner);
  ASSERT_NE(handle, 0);
  const auto requests = device->receivedMessageRequests();
  ASSERT_FALSE(requests.empty());
  const std::string request = hexOf(requests.front());
  // Service 0x54 to the Connection Manager (class 6, instance 1), tick 0x0A and 0x0E ticks.
  EXPECT_EQ(request.substr(0, 3 * 8 - 1), "54 02 20 06 24 01 0A 0E");
  const std::vector<std::uint8_t>& bytes = requests.front();
  ASSERT_EQ(bytes.size(), 6u + 36u + 8u);
  // O->T connection id 0: the target chooses it.
  EXPECT_EQ(hexOf({bytes.begin() + 8, bytes.begin() + 12}), "00 00 00 00");
  // Vendor 0x1234, originator serial 0xCAFE0001, multiplier 2, three reserved bytes.
  EXPECT_EQ(hexOf({bytes.begin() + 18, bytes.begin() + 28}), "34 12 01 00 FE CA 02 00 00 00");
  // O->T: RPI 10000 us; point-to-point, scheduled, fixed, 4 data + 4 run/idle + 2 sequence = 10.
  // T->O: RPI 10000 us; point-to-point, scheduled, fixed, 8 data + 2 sequence = 10.
  EXPECT_EQ(hexOf({bytes.begin() + 28, bytes.begin() + 40}), "10 27 00 00 0A 48 10 27 00 00 0A 48");
  // Class 1 cyclic client; 4 words of path: Assembly, config 151, consumed 150, produced 100.
  EXPECT_EQ(hexOf({bytes.begin() + 40, bytes.end()}), "01 04 20 04 24 97 2C 96 2C 64");
}

TEST_F(IoConnections, ExclusiveOwnerStartsIdleRunsOnlyWhenAskedAndReturnsToIdleOnClose) {
  const std::int32_t handle = openConnection(EtherNetIP_IoExclusiveOwner);
  ASSERT_NE(handle, 0);
  const std::vector<std::uint8_t> outputs{0x11, 0x22, 0x33, 0x44};
  ASSERT_EQ(io.setOutput(handle, outputs.data(), 4), 1);
  simulator::IoAdapter& adapter = *device->ioAdapter();
  ASSERT_TRUE(eventually([&] { return adapter.view().o2tPacketsAccepted >= 5; }));
  EXPECT_FALSE(adapter.view().ownerRun);
  EXPECT_EQ(hexOf(*adapter.assemblyData(101)), "00 00 00 00 00 00 00 00");
  EXPECT_EQ(statistics(handle).o2tRun, 0);

  ASSERT_EQ(io.setRun(handle, 1), 1);
  ASSERT_TRUE(eventually([&] { return adapter.view().ownerRun; }));
  EXPECT_TRUE(eventually([&] { return hexOf(*adapter.assemblyData(101)) == "11 22 33 44 00 00 00 00"; }));

  closeConnection(handle);
  EXPECT_FALSE(adapter.view().ownerRun);
  EXPECT_EQ(hexOf(*adapter.assemblyData(101)), "00 00 00 00 00 00 00 00");
  EXPECT_EQ(adapter.view().connections, 0u);
}

TEST_F(IoConnections, InputsArriveAtTheRpiWithRisingSequenceNumbers) {
  const std::int32_t handle = openConnection(EtherNetIP_IoInputOnly);
  ASSERT_NE(handle, 0);
  EtherNetIP_IoPacket first{};
  EtherNetIP_IoPacket packet{};
  const auto firstData = receive(handle, first);
  ASSERT_EQ(firstData.size(), 8u);
  std::vector<std::uint8_t> data;
  for (int i = 0; i < 20; ++i) data = receive(handle, packet);
  ASSERT_EQ(data.size(), 8u);
  EXPECT_EQ(packet.sequence, first.sequence + 20);
  // The counter in the first four bytes moved by one per packet, and so did the CIP count.
  EXPECT_EQ(data[0] - firstData[0], 20);
  EXPECT_EQ(static_cast<std::uint16_t>(packet.cipSequence - first.cipSequence), 20);
  EXPECT_GT(packet.intervalMilliseconds, 2.0);
  EXPECT_LT(packet.intervalMilliseconds, 50.0);
  const auto figures = statistics(handle);
  EXPECT_EQ(figures.state, EtherNetIP_IoStateOpen);
  EXPECT_EQ(figures.o2tRun, -1);  // a heartbeat has no run/idle header
  EXPECT_EQ(figures.t2oApiMicroseconds, 10000u);
  EXPECT_EQ(figures.timeoutMilliseconds, 160u);
  EXPECT_EQ(figures.lost, 0u);
  EXPECT_GE(figures.packetsReceived, 21u);
  EXPECT_NEAR(figures.intervalMeanMilliseconds, 10.0, 3.0);
  // Input only cannot drive outputs.
  EXPECT_EQ(io.setRun(handle, 1), 0);
  EXPECT_GT(device->ioAdapter()->view().o2tPacketsAccepted, 0u);
}

TEST_F(IoConnections, RefusalsCarryTheDevicesReason) {
  struct Case {
    const char* what;
    std::int32_t kind;
    std::uint16_t t2oSize;
    std::vector<std::uint16_t> extended;
  };
  const Case cases[] = {
      {"listen only without an owner", EtherNetIP_IoListenOnly, 8, {0x0119}},
      {"wrong input size", EtherNetIP_IoInputOnly, 6, {0x0109, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto parameters = IoParameters(c.kind, local.c_str());
    parameters.t2oSize = c.t2oSize;
    EtherNetIP_Outcome outcome{};
    EXPECT_EQ(openConnection(parameters, outcome), 0);
    EXPECT_EQ(outcome.kind, EtherNetIP_OutcomeCipStatus);
    EXPECT_EQ(outcome.generalStatus, 0x01);
    EXPECT_EQ(std::vector<std::uint16_t>(outcome.extended, outcome.extended + outcome.extendedCount),
              c.extended);
  }
  // The same connection twice is "in use".
  auto parameters = IoParameters(EtherNetIP_IoInputOnly, local.c_str());
  parameters.connectionSerial = 0x4242;
  EtherNetIP_Outcome outcome{};
  ASSERT_NE(openConnection(parameters, outcome), 0);
  EXPECT_EQ(openConnection(parameters, outcome), 0);
  EXPECT_EQ(std::vector<std::uint16_t>(outcome.extended, outcome.extended + outcome.extendedCount),
            std::vector<std::uint16_t>{0x0100});
}

TEST_F(IoConnections, SeveralConnectionsShareTheLocalPort) {
  auto inputs = IoParameters(EtherNetIP_IoInputOnly, local.c_str());
  inputs.o2tInstance = 198;
  inputs.t2oInstance = 101;
  EtherNetIP_Outcome outcome{};
  const std::int32_t watching = openConnection(inputs, outcome);
  const std::int32_t owning = openConnection(EtherNetIP_IoExclusiveOwner);
  ASSERT_NE(watching, 0);
  ASSERT_NE(owning, 0);
  const std::vector<std::uint8_t> outputs{0xA5, 0x5A, 0x01, 0x02};
  io.setOutput(owning, outputs.data(), 4);
  io.setRun(owning, 1);
  EtherNetIP_IoPacket packet{};
  // The mirror shows the outputs applied, seen over the second connection.
  EXPECT_TRUE(eventually([&] { return hexOf(receive(watching, packet)) == "A5 5A 01 02 00 00 00 00"; }));
  EXPECT_EQ(receive(owning, packet).size(), 8u);
}

TEST_F(IoConnections, SilentDeviceTimesTheConnectionOutAndOutputsFallToIdle) {
  const std::int32_t handle = openConnection(EtherNetIP_IoExclusiveOwner);
  ASSERT_NE(handle, 0);
  ASSERT_EQ(io.setRun(handle, 1), 1);
  EtherNetIP_IoPacket packet{};
  ASSERT_FALSE(receive(handle, packet).empty());
  device->ioAdapter()->stop();  // T->O ends; 10 ms x 16 later the connection is gone
  EXPECT_TRUE(eventually([&] { return statistics(handle).state == EtherNetIP_IoStateTimedOut; }));
  EXPECT_EQ(statistics(handle).o2tRun, 0);
  EXPECT_EQ(io.setRun(handle, 1), 0);
}

TEST_F(IoConnections, HeartbeatKeepsTheAdaptersSideOpen) {
  const std::int32_t handle = openConnection(EtherNetIP_IoInputOnly);
  ASSERT_NE(handle, 0);
  simulator::IoAdapter& adapter = *device->ioAdapter();
  ASSERT_EQ(adapter.view().connections, 1u);
  // The library's own time-out stops its heartbeat once T->O stops arriving; here the device
  // keeps producing, so the heartbeat must keep the connection alive well past 160 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(adapter.view().connections, 1u);
  EXPECT_EQ(adapter.view().timeouts, 0u);
}

std::atomic<int> tracedSent{0};
std::atomic<int> tracedReceived{0};
void CountIoTrace(const EtherNetIP_TraceRecord* record, void*) {
  if (record->transport != EtherNetIP_TraceUdp || record->length < 4 || record->bytes[2] != 0x02 ||
      record->bytes[3] != 0x80) {
    return;
  }
  (record->direction == EtherNetIP_TraceSent ? tracedSent : tracedReceived)++;
}

TEST_F(IoConnections, TheTraceTakesAFewIoDatagramsASecond) {
  const AccessLibrary& lib = AccessLibrary::get();
  ASSERT_NE(lib.setTraceCallback, nullptr);
  tracedSent = tracedReceived = 0;
  lib.setTraceCallback(&CountIoTrace, nullptr);
  auto parameters = IoParameters(EtherNetIP_IoInputOnly, local.c_str());
  parameters.o2tRpiMicroseconds = parameters.t2oRpiMicroseconds = 2000;
  EtherNetIP_Outcome outcome{};
  const std::int32_t handle = openConnection(parameters, outcome);
  ASSERT_NE(handle, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  lib.setTraceCallback(nullptr, nullptr);
  // 750 datagrams each way in 1.5 s; the trace took at most 10 a second of each.
  EXPECT_GE(statistics(handle).packetsReceived, 500u);
  EXPECT_GE(tracedSent.load(), 10);
  EXPECT_LE(tracedSent.load(), 20);
  EXPECT_GE(tracedReceived.load(), 10);
  EXPECT_LE(tracedReceived.load(), 20);
}

// One adapter takes a class 3 connection for messages and a class 1 connection for I/O side by
// side: each Forward Open reaches its own side, and closing the one leaves the other running.
TEST_F(IoConnections, ClassThreeMessagingAndClassOneIoShareTheAdapter) {
  const AccessLibrary& lib = AccessLibrary::get();
  ASSERT_NE(lib.setDeviceRoute, nullptr);
  device->model().setTag(*simulator::parseTagDescription("EngineSpeed:DINT=7"));
  const std::int32_t handle = openConnection(EtherNetIP_IoInputOnly);
  ASSERT_NE(handle, 0);
  const char* address = device->address().c_str();
  ASSERT_EQ(lib.setDeviceRoute(address, device->tcpPort(), nullptr, ETHERNETIP_MESSAGING_CONNECTED), 1);
  std::vector<std::uint8_t> buffer(64);
  std::uint32_t size = 64;
  ASSERT_EQ(lib.readByTag(address, device->tcpPort(), kTimeout, "EngineSpeed", 1, buffer.data(), &size), 1);
  ASSERT_EQ(size, 6u);
  EXPECT_EQ(buffer[2], 7);
  EXPECT_EQ(device->openConnections(), 1u);  // the class 3 one
  simulator::IoAdapter& adapter = *device->ioAdapter();
  EXPECT_EQ(adapter.view().connections, 1u);

  lib.closeConnections(address, device->tcpPort());
  EXPECT_EQ(device->openConnections(), 0u);
  EXPECT_EQ(adapter.view().connections, 1u);
  const std::uint64_t before = statistics(handle).packetsReceived;
  EXPECT_TRUE(eventually([&] { return statistics(handle).packetsReceived > before + 5; }));
  closeConnection(handle);
  EXPECT_EQ(adapter.view().connections, 0u);
}

// Datagrams from the device's address, made by hand, reach the connection as a device's would.
class HandMadeDatagrams : public IoConnections {
 protected:
  void send(std::uint32_t connectionId, std::uint32_t sequence, std::uint16_t port) {
    ByteWriter writer;
    writer.u16le(2);
    writer.u16le(0x8002);
    writer.u16le(8);
    writer.u32le(connectionId);
    writer.u32le(sequence);
    writer.u16le(0x00B1);
    writer.u16le(2 + 8);
    writer.u16le(static_cast<std::uint16_t>(sequence));
    writer.zeros(8);
    sendRaw(writer.data(), port);
  }
  void sendRaw(const std::vector<std::uint8_t>& bytes, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, device->address().c_str(), &from.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, local.c_str(), &to.sin_addr);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
  }
};

TEST_F(HandMadeDatagrams, DuplicatesAndStalePacketsAreDroppedAndCounted) {
  auto parameters = IoParameters(EtherNetIP_IoInputOnly, local.c_str());
  parameters.t2oRpiMicroseconds = 3000000;  // the device's own second packet comes after the test
  parameters.timeoutMultiplier = 7;
  EtherNetIP_Outcome outcome{};
  const std::int32_t handle = openConnection(parameters, outcome);
  ASSERT_NE(handle, 0);
  EtherNetIP_IoPacket packet{};
  ASSERT_FALSE(receive(handle, packet).empty());
  ASSERT_EQ(packet.sequence, 1u);
  const auto figures = statistics(handle);
  for (const std::uint32_t sequence : {1000u, 1000u, 999u, 1003u, 1001u}) {
    send(figures.t2oConnectionId, sequence, figures.t2oPort);
  }
  send(figures.t2oConnectionId + 1, 2000, figures.t2oPort);  // another connection's: ignored
  sendRaw({0x02, 0x00, 0x02, 0x80}, figures.t2oPort);        // cut short
  std::vector<std::uint32_t> accepted;
  while (io.receive(handle, 300, &packet, nullptr, 0) == 1) accepted.push_back(packet.sequence);
  EXPECT_EQ(accepted, (std::vector<std::uint32_t>{1000, 1003}));
  const auto after = statistics(handle);
  EXPECT_EQ(after.packetsReceived, 3u);
  EXPECT_EQ(after.duplicated, 1u);
  EXPECT_EQ(after.outOfOrder, 2u);  // 999 and 1001, each counted lost first
  EXPECT_EQ(after.lost, 998u);      // 2..999 and 1002 skipped, less the two that came late
  EXPECT_EQ(after.malformed, 1u);
}

TEST_F(HandMadeDatagrams, AdapterDropsAnOriginatorThatFallsSilent) {
  simulator::IoAdapter& adapter = *device->ioAdapter();
  // Input only, written by hand: O->T and T->O RPI 10 ms, multiplier 0 (x4: 40 ms), heartbeat
  // size 2, input size 10, path Assembly / config 151 / 198 / 100; the reply goes nowhere.
  const auto data =
      bytesOf({0x0A, 0x0E, 0,    0,    0,    0,    0x44, 0x33, 0x22, 0x11, 0x77, 0x00, 0x34, 0x12, 0x01,
               0,    0,    0,    0x00, 0,    0,    0,    0x10, 0x27, 0,    0,    0x02, 0x48, 0x10, 0x27,
               0,    0,    0x0A, 0x48, 0x01, 0x04, 0x20, 0x04, 0x24, 0x97, 0x2C, 0xC6, 0x2C, 0x64});
  eip::MessageRouterRequest request{.service = 0x54, .path = bytesOf({0x20, 0x06, 0x24, 0x01}), .data = data};
  std::vector<eip::CpfItem> replyItems;
  const auto reply = adapter.handle(request, {}, 0x7F000001, replyItems);
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->generalStatus, 0);
  ASSERT_EQ(adapter.view().connections, 1u);
  // The first O->T packet is waited for up to 10 s; one heartbeat comes, then silence.
  const std::uint32_t o2tId =
      reply->data[0] | reply->data[1] << 8 | reply->data[2] << 16 | reply->data[3] << 24;
  ByteWriter heartbeat;
  for (const int word : {2, 0x8002, 8}) heartbeat.u16le(static_cast<std::uint16_t>(word));
  heartbeat.u32le(o2tId);
  heartbeat.u32le(1);
  for (const int word : {0x00B1, 2, 1}) heartbeat.u16le(static_cast<std::uint16_t>(word));
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(0x7F000001);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(adapter.port());
  inet_pton(AF_INET, device->address().c_str(), &to.sin_addr);
  ::sendto(fd, heartbeat.data().data(), heartbeat.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  ::close(fd);
  ASSERT_TRUE(eventually([&] { return adapter.view().o2tPacketsAccepted == 1; }));
  EXPECT_TRUE(eventually([&] { return adapter.view().connections == 0; }));
  EXPECT_EQ(adapter.view().timeouts, 1u);
}

TEST(DemoDevice, OffersAnOwnedConnectionWhoseInputsShowTheOutputsInRun) {
  const EtherNetIP_IoFunctions& io = IoLibrary();
  ASSERT_NE(io.open, nullptr);
  simulator::DemoDevice demo(0);
  ASSERT_EQ(demo.start(), "");
  EtherNetIP_IoParameters p{};
  p.connectionType = EtherNetIP_IoExclusiveOwner;
  p.o2tInstance = simulator::DemoDevice::kDemoOutputAssembly;
  p.o2tSize = simulator::DemoDevice::kDemoOutputSize;
  p.t2oInstance = simulator::DemoDevice::kDemoInputAssembly;
  p.t2oSize = simulator::DemoDevice::kDemoInputSize;
  p.o2tRpiMicroseconds = p.t2oRpiMicroseconds = 20000;
  p.timeoutMultiplier = 2;
  // The demo's I/O port is a free one, so an originator on this host keeps 2222 for itself.
  const std::string local = NextLoopbackAddress();
  p.localAddress = local.c_str();
  EtherNetIP_Outcome outcome{};
  std::int32_t handle = 0;
  ASSERT_EQ(io.open("127.0.0.1", demo.tcpPort(), kTimeout, &p, &outcome, &handle), 1);
  const std::vector<std::uint8_t> outputs{1, 2, 3, 4};
  io.setOutput(handle, outputs.data(), 4);
  io.setRun(handle, 1);
  std::vector<unsigned char> data(8);
  EtherNetIP_IoPacket packet{};
  bool shown = false;
  for (int i = 0; i < 100 && !shown; ++i) {
    shown = io.receive(handle, 1000, &packet, data.data(), 8) == 1 && data[4] == 1 && data[7] == 4;
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(io.close(handle, kTimeout), 1);
}

}  // namespace
}  // namespace quillmar::testing
