// The simulator's record of what it received: kept only when asked for, and then only the newest.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "eip/library/wire/encapsulation_header.h"
#include "tests/common/loopback_devices.h"
#include "tools/simulator/device_simulator.h"

namespace quillmar::testing {
namespace {

// Sends `count` ListIdentity requests to the simulator's own address, each with its number in
// the sender context, and waits for every answer: by then each request has been recorded.
void SearchTimes(const simulator::DeviceSimulator& device, int count) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(device.udpPort());
  ::inet_pton(AF_INET, device.address().c_str(), &target.sin_addr);
  for (int i = 0; i < count; ++i) {
    eip::EncapsulationHeader header;
    header.command = static_cast<std::uint16_t>(eip::EncapsulationCommand::kListIdentity);
    header.senderContext[0] = static_cast<std::uint8_t>(i);
    const auto request = eip::EncapsulationPacket::encode(header, {});
    ASSERT_GT(::sendto(fd, request->data(), request->size(), 0, reinterpret_cast<const sockaddr*>(&target),
                       sizeof target),
              0);
    pollfd entry{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&entry, 1, 5000), 1);
    std::uint8_t answer[600];
    ASSERT_GT(::recv(fd, answer, sizeof answer, 0), 0);
  }
  ::close(fd);
}

TEST(SimulatorRecord, NothingUnlessAskedThenOnlyTheNewest) {
  for (const std::size_t limit : {std::size_t{0}, std::size_t{3}, std::size_t{100}}) {
    SCOPED_TRACE(limit);
    simulator::SimulatorConfig config;
    config.bindAddress = NextLoopbackAddress();
    config.udpPort = 0;
    config.recordedPacketLimit = limit;
    simulator::DeviceSimulator device(config);
    ASSERT_EQ(device.start(), "");
    SearchTimes(device, 5);
    const auto packets = device.receivedPackets();
    ASSERT_EQ(packets.size(), std::min<std::size_t>(limit, 5));
    for (std::size_t i = 0; i < packets.size(); ++i) {
      // Sender context byte of request 5 - size + i: the newest ones, in order.
      EXPECT_EQ(packets[i].bytes[12], 5 - packets.size() + i);
    }
  }
}

}  // namespace
}  // namespace quillmar::testing
