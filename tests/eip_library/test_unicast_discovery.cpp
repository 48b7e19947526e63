// Searches beyond the broadcast: one host asked by unicast, and a range asked address by address,
// against simulators on loopback addresses of their own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "eip/library/access/unicast_discovery.h"
#include "tests/common/loopback_devices.h"
#include "tests/eip_library/access_library.h"

namespace quillmar::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A block of loopback addresses of this process (block 0 to 2), 127.X.P.0/24 with P from the
// process id; X lies above the blocks NextLoopbackAddress hands out, so no simulator of
// another test sits inside it, and below 127.255, so no block holds the loopback broadcast.
std::string BlockAddress(unsigned block, unsigned host) {
  char text[32];
  std::snprintf(text, sizeof text, "127.%u.%u.%u", 252 + block, static_cast<unsigned>(getpid()) & 0xFF, host);
  return text;
}

simulator::SimulatorConfig Named(const std::string& name, std::uint32_t serial, std::uint16_t udp_port) {
  simulator::SimulatorConfig config;
  config.udpPort = udp_port;
  config.identity.productName = name;
  config.identity.serialNumber = serial;
  return config;
}

// The "device;" lines of a discovery text: the addresses that answered.
std::set<std::string> Devices(const std::string& text) {
  std::set<std::string> devices;
  std::size_t at = 0;
  while ((at = text.find("device;", at)) != std::string::npos) {
    if (at == 0 || text[at - 1] == '\n') {
      const std::size_t end = text.find('\n', at);
      devices.insert(text.substr(at + 7, end - at - 7));
    }
    at += 7;
  }
  return devices;
}

class UnicastSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(lib.discoverHost, nullptr);
    ASSERT_NE(lib.discoverRange, nullptr);
  }
  int32_t AskHost(const char* host, int port, std::uint32_t timeout) {
    text.assign(10000, '#');
    size = 10000;
    return lib.discoverHost(host, port, timeout, text.data(), &size);
  }
  int32_t SearchRange(const std::string& first, const std::string& last, int port, std::uint32_t timeout,
                      EtherNetIP_SearchProgress progress = nullptr, void* context = nullptr) {
    text.assign(100000, '#');
    size = 100000;
    return lib.discoverRange(first.c_str(), last.c_str(), port, timeout, progress, context, text.data(),
                             &size);
  }
  std::string Result() const { return text.substr(0, size); }

  const AccessLibrary& lib = AccessLibrary::get();
  std::string text;
  std::uint32_t size = 0;
};

TEST_F(UnicastSearch, AHostThatAnswersGivesItsRecordAtOnce) {
  auto asked = StartSimulator(Named("Asked", 7, 0));
  auto other = StartSimulator(Named("Other", 8, asked->udpPort()));
  const auto started = Clock::now();
  ASSERT_EQ(AskHost(asked->address().c_str(), asked->udpPort(), 5), 1);
  // The first answer ends the call: it does not wait out the time-out.
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(Result().rfind(
                "device;" + asked->address() + "\ndevice.port;" + std::to_string(asked->tcpPort()) + "\n", 0),
            0u)
      << Result();
  EXPECT_NE(Result().find("device.product_name;Asked\n"), std::string::npos);
  EXPECT_EQ(Devices(Result()).size(), 1u);
  EXPECT_TRUE(other->receivedPackets().empty());
}

TEST_F(UnicastSearch, AHostNameIsResolved) {
  // localhost is 127.0.0.1 on every system; the simulator there has a port of its own.
  auto config = Named("By name", 9, 0);
  config.bindAddress = "127.0.0.1";
  auto device = std::make_unique<simulator::DeviceSimulator>(config);
  ASSERT_EQ(device->start(), "");
  ASSERT_EQ(AskHost("localhost", device->udpPort(), 5), 1);
  EXPECT_EQ(Devices(Result()), std::set<std::string>{"127.0.0.1"});
}

TEST_F(UnicastSearch, ASilentHostEndsAtTheTimeOutWithNothing) {
  auto config = Named("Silent", 10, 0);
  config.faults.silent = true;
  auto device = StartSimulator(config);
  const auto started = Clock::now();
  ASSERT_EQ(AskHost(device->address().c_str(), device->udpPort(), 2), 1);
  const auto took = Clock::now() - started;
  EXPECT_EQ(size, 0u);
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::seconds(5));
  // Asked again each second while it stays silent: one lost datagram is not an absent device.
  EXPECT_GE(device->receivedPackets().size(), 2u);
}

TEST_F(UnicastSearch, AddressesThatNameNoSingleHostAreRefused) {
  for (const char* host : {"0.0.0.0", "255.255.255.255", "224.0.0.1", ""}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(AskHost(host, 44818, 1), 0);
    EXPECT_EQ(size, 10000u);
  }
  EXPECT_EQ(AskHost("127.0.0.1", 70000, 1), 0);
  EXPECT_EQ(lib.discoverHost(nullptr, 44818, 1, text.data(), &size), 0);
}

TEST_F(UnicastSearch, ARangeFindsExactlyTheDevicesInsideIt) {
  auto first = StartSimulator(Named("In 1", 21, 0), BlockAddress(0, 1), 0);
  const std::uint16_t port = first->udpPort();
  auto second = StartSimulator(Named("In 2", 22, port), BlockAddress(0, 2), port);
  auto third = StartSimulator(Named("In 6", 23, port), BlockAddress(0, 6), port);
  auto outside = StartSimulator(Named("Out 9", 24, port), BlockAddress(0, 9), port);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
  const auto record = [](uint32_t asked, uint32_t total, void* context) -> int32_t {
    static_cast<std::vector<std::pair<std::uint32_t, std::uint32_t>>*>(context)->emplace_back(asked, total);
    return 1;
  };
  ASSERT_EQ(SearchRange(BlockAddress(0, 0), BlockAddress(0, 7), port, 1, record, &seen), 1);
  EXPECT_EQ(Devices(Result()),
            (std::set<std::string>{BlockAddress(0, 1), BlockAddress(0, 2), BlockAddress(0, 6)}));
  EXPECT_NE(Result().find("device.product_name;In 6\n"), std::string::npos);
  EXPECT_TRUE(outside->receivedPackets().empty());
  // Each device was asked once; progress counted every address before it was asked.
  for (auto* device : {first.get(), second.get(), third.get()})
    EXPECT_EQ(device->receivedPackets().size(), 1u);
  ASSERT_GE(seen.size(), 8u);
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(seen[i], std::make_pair(i, 8u));
  EXPECT_EQ(seen.back(), std::make_pair(8u, 8u));
}

TEST_F(UnicastSearch, RangesTheLibraryRefuses) {
  struct Case {
    std::string first, last;
  } cases[] = {
      {BlockAddress(1, 9), BlockAddress(1, 8)},  // reversed
      {"127.1.0.0", "127.1.16.0"},               // 4097 addresses
      {"127.1.0.0", "not an address"},
      {"", BlockAddress(1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " - " + c.last);
    const auto started = Clock::now();
    EXPECT_EQ(SearchRange(c.first, c.last, 44818, 1), 0);
    EXPECT_EQ(size, 100000u);
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(500));  // refused before any request
  }
}

// One UDP socket on every local address at one port: datagrams to all the addresses of a range
// queue up in it in the order they arrived, each with the address it was sent to.
class RangeListener {
 public:
  explicit RangeListener(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(INADDR_ANY);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
  }
  ~RangeListener() { ::close(fd_); }
  bool bound() const { return bound_; }

  struct Datagram {
    std::string to;
    std::vector<std::uint8_t> bytes;
  };
  // The next datagram, waiting for it until `deadline`; nothing once the deadline has passed.
  std::optional<Datagram> Next(Clock::time_point deadline) {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd waiting{fd_, POLLIN, 0};
      if (::poll(&waiting, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) return std::nullopt;
      std::uint8_t data[600];
      char control[256];
      iovec buffer{data, sizeof data};
      msghdr message{};
      message.msg_iov = &buffer;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t got = ::recvmsg(fd_, &message, MSG_DONTWAIT);
      if (got < 0) continue;
      for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
           header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
          in_pktinfo info{};
          std::memcpy(&info, CMSG_DATA(header), sizeof info);
          char to[INET_ADDRSTRLEN] = {};
          ::inet_ntop(AF_INET, &info.ipi_addr, to, sizeof to);
          return Datagram{to, std::vector<std::uint8_t>(data, data + got)};
        }
      }
    }
  }

 private:
  int fd_;
  bool bound_ = false;
};

// Order is checked by where each request went, as they queued up in one socket, not by time
// stamps: under load a clock says little about order. The rate itself is measured by
// bench_eip_library.
TEST_F(UnicastSearch, ARangeIsAskedInOrderEachAddressOnce) {
  constexpr unsigned kAddresses = 40;
  const std::uint16_t port = FreeUdpPort();
  RangeListener listener(port);
  ASSERT_TRUE(listener.bound());
  ASSERT_EQ(SearchRange(BlockAddress(2, 1), BlockAddress(2, kAddresses), port, 0), 1);
  // Only the requests to this block count: another test's broadcast may reach a wildcard socket.
  const std::string block = BlockAddress(2, 0);
  const std::string prefix = block.substr(0, block.size() - 1);  // "127.254.P."
  const auto ours = [&prefix](const std::string& to) { return to.starts_with(prefix); };
  std::vector<std::string> asked;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (asked.size() < kAddresses) {
    const auto datagram = listener.Next(deadline);
    ASSERT_TRUE(datagram.has_value()) << asked.size() << " of " << kAddresses << " addresses were asked";
    if (!ours(datagram->to)) continue;
    // An encapsulation header of command ListIdentity (0x0063, low byte first) and no data.
    ASSERT_EQ(datagram->bytes.size(), 24u);
    EXPECT_EQ(datagram->bytes[0], 0x63);
    EXPECT_EQ(datagram->bytes[1], 0x00);
    asked.push_back(datagram->to);
  }
  for (unsigned host = 1; host <= kAddresses; ++host) EXPECT_EQ(asked[host - 1], BlockAddress(2, host));
  // The search has returned: anything more for the block would be an address asked twice.
  while (const auto more = listener.Next(Clock::now() + std::chrono::milliseconds(200))) {
    EXPECT_FALSE(ours(more->to)) << more->to << " was asked twice";
  }
}

TEST_F(UnicastSearch, AStoppedRangeSearchSendsNoMoreAndKeepsWhatCame) {
  auto early = StartSimulator(Named("Early", 31, 0), BlockAddress(1, 1), 0);
  const std::uint16_t port = early->udpPort();
  // The last address of the range: asked only if the search ran on after the stop.
  auto late = StartSimulator(Named("Late", 32, port), BlockAddress(1, 255), port);
  struct Stop {
    std::uint32_t calls = 0;
  } stop;
  const auto stopAfterTwenty = [](uint32_t, uint32_t, void* context) -> int32_t {
    return ++static_cast<Stop*>(context)->calls <= 20 ? 1 : 0;
  };
  const auto started = Clock::now();
  ASSERT_EQ(SearchRange(BlockAddress(1, 0), BlockAddress(1, 255), port, 5, stopAfterTwenty, &stop), 1);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(stop.calls, 21u);
  // Asked before the stop, answered, and kept; the last address never asked.
  EXPECT_EQ(Devices(Result()), std::set<std::string>{BlockAddress(1, 1)});
  EXPECT_TRUE(late->receivedPackets().empty());
}

// A device whose TCP listener and ListIdentity socket share one port number, as a real one
// does (both 44818), on a loopback address of its own.
std::unique_ptr<simulator::DeviceSimulator> StartOnOnePort(simulator::SimulatorConfig config,
                                                           const std::string& address, std::uint16_t port) {
  config.tcpPort = port;
  return StartSimulator(std::move(config), address, port);
}

TEST_F(UnicastSearch, AHostWhoseUdpIsFilteredIsFoundOverTcpWithinTheTimeOut) {
  auto config = Named("Behind a filter", 31, 0);
  config.faults.silentOnUdp = true;
  const std::uint16_t port = FreeUdpPort();
  auto device = StartOnOnePort(config, NextLoopbackAddress(), port);
  const auto started = Clock::now();
  ASSERT_EQ(AskHost(device->address().c_str(), port, 2), 1);
  const auto took = Clock::now() - started;
  EXPECT_EQ(Result().rfind("device;" + device->address() + "\ndevice.port;" + std::to_string(port) + "\n", 0),
            0u)
      << Result();
  EXPECT_NE(Result().find("device.serial_number;31\ndevice.product_name;Behind a filter\n"),
            std::string::npos);
  EXPECT_EQ(Result().find("device.advertised"), std::string::npos);
  // UDP had its half of the two seconds first; the TCP answer came well inside the rest.
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::milliseconds(1900));

  std::size_t datagrams = 0;
  std::vector<std::vector<std::uint8_t>> overTcp;
  for (const simulator::ReceivedPacket& packet : device->receivedPackets()) {
    if (packet.transport == simulator::ReceivedPacket::Transport::kUdp) ++datagrams;
    if (packet.transport == simulator::ReceivedPacket::Transport::kTcp) overTcp.push_back(packet.bytes);
  }
  EXPECT_GE(datagrams, 1u);
  // ListIdentity (0x0063) with no data, no session, status 0, sender context and options 0.
  const std::vector<std::uint8_t> request = {0x63, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(overTcp, std::vector<std::vector<std::uint8_t>>{request});
}

TEST_F(UnicastSearch, AHostSilentOnBothEndsAtTheTimeOutAfterAskingOverTcp) {
  auto config = Named("Silent", 32, 0);
  config.faults.silent = true;
  const std::uint16_t port = FreeUdpPort();
  auto device = StartOnOnePort(config, NextLoopbackAddress(), port);
  const auto started = Clock::now();
  ASSERT_EQ(AskHost(device->address().c_str(), port, 2), 1);
  const auto took = Clock::now() - started;
  EXPECT_EQ(size, 0u);
  // The connection that never answers does not stretch the call past its time-out.
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::milliseconds(2600));
  EXPECT_EQ(device->receivedCommands(), std::vector<std::uint16_t>{0x0063});
}

TEST_F(UnicastSearch, TwoPortsOfOneAddressAdvertisingOneSocketAddressAreEachListedWhereAsked) {
  const std::string address = NextLoopbackAddress();
  std::vector<std::unique_ptr<simulator::DeviceSimulator>> devices;
  std::vector<std::uint16_t> ports;
  for (const char* name : {"Forwarded 1", "Forwarded 2"}) {
    auto config = Named(name, 40, 0);
    // Both say they are the same device behind the gateway's address translation.
    config.advertisedAddress = "127.9.9.9";
    config.advertisedPort = 44818;
    ports.push_back(FreeUdpPort());
    devices.push_back(StartOnOnePort(config, address, ports.back()));
  }
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(AskHost(address.c_str(), ports[i], 2), 1);
    EXPECT_EQ(Result().rfind("device;" + address + "\ndevice.port;" + std::to_string(ports[i]) + "\n", 0), 0u)
        << Result();
    const std::string name = "Forwarded " + std::to_string(i + 1);
    EXPECT_TRUE(Result().ends_with("device.product_name;" + name + "\ndevice.advertised;127.9.9.9:44818\n"))
        << Result();
  }
}

TEST(ReadWhereAsked, TheAskedPlaceWinsUnlessTheDeviceNamesItsOwnPortThere) {
  constexpr std::uint32_t kAsked = 0x7F000105;  // 127.0.1.5
  struct Case {
    std::uint32_t advertisedAddress;
    std::uint16_t advertisedPort;
    std::uint16_t readPort;
    std::string extraLine;
  } cases[] = {
      {kAsked, 44818, 44818, ""},                                       // where it says
      {kAsked, 2223, 2223, ""},                                         // its own TCP port on this address
      {kAsked, 0, 2222, "device.advertised;127.0.1.5:0\n"},             // no port given
      {0x0A000005, 44818, 2222, "device.advertised;10.0.0.5:44818\n"},  // behind a gateway
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extraLine);
    std::vector<eip::IdentityItem> items(1);
    items[0].address = c.advertisedAddress;
    items[0].port = c.advertisedPort;
    const std::vector<std::string> lines = eip::UnicastDiscovery::readWhereAsked(items, kAsked, 2222);
    EXPECT_EQ(items[0].address, kAsked);
    EXPECT_EQ(items[0].port, c.readPort);
    EXPECT_EQ(lines, std::vector<std::string>{c.extraLine});
  }
}

}  // namespace
}  // namespace quillmar::testing
