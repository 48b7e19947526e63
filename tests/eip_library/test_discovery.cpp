// Discovery through the loaded access library against simulators sharing one loopback UDP port.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <thread>

#include "eip/library/access/discovery_manager.h"
#include "eip/library/access/identity_answers.h"
#include "eip/library/wire/discovery_text.h"
#include "eip/library/wire/encapsulation_header.h"
#include "eip/library/wire/list_identity_reply.h"
#include "tests/common/loopback_devices.h"
#include "tests/eip_library/access_library.h"
#include "tools/simulator/discovery_answers.h"

namespace quillmar::testing {
namespace {

constexpr const char* kLoopbackBroadcast = "127.255.255.255";

simulator::SimulatorConfig deviceConfig(std::uint16_t udpPort, const std::string& name,
                                        std::uint32_t serial) {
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
  // A buffer too small even to say that a device was left out.
  EXPECT_EQ(discover(kLoopbackBroadcast, device->udpPort(), 18), 0);
  EXPECT_EQ(size, 18u);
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

TEST_F(Discovery, ATextTooLongKeepsTheDevicesThatFitAndSaysHowManyAreLeftOut) {
  auto config = deviceConfig(0, "Plant", 1000);
  config.identitiesPerSearch = 100;  // about 190 bytes each: some 50 fit 10 000 bytes
  auto plant = testing::StartSimulator(config);
  ASSERT_EQ(discover(kLoopbackBroadcast, plant->udpPort()), 1);
  const std::string text = result();
  ASSERT_LE(text.size(), 10000u);
  std::size_t records = 0;
  for (std::size_t at = text.find("device;"); at != std::string::npos; at = text.find("\ndevice;", at + 1)) {
    ++records;
  }
  ASSERT_GT(records, 30u);
  const std::string lastLine = "devices.left_out;" + std::to_string(100 - records) + "\n";
  ASSERT_GE(text.size(), lastLine.size());
  EXPECT_EQ(text.substr(text.size() - lastLine.size()), lastLine);
  // Whole records only: the line before the count ends the last kept record.
  EXPECT_NE(text.rfind("\ndevice.product_name;Plant\n" + lastLine), std::string::npos);
}

TEST(DiscoveryTextLimit, WholeRecordsThatFitThenTheCount) {
  std::vector<eip::IdentityItem> items(3);
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].address = 0x7F000001 + static_cast<std::uint32_t>(i);
    items[i].productName = "Device " + std::to_string(i);
  }
  const std::string all = eip::formatDiscoveryText(items);
  const std::string one = eip::formatDiscoveryText({items[0]});
  const std::string two = eip::formatDiscoveryText({items[0], items[1]});
  struct Case {
    std::size_t capacity;
    std::size_t alreadyLeftOut;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {all.size(), 0, all},
      {all.size() - 1, 0, two + "devices.left_out;1\n"},
      {two.size() + 19, 0, two + "devices.left_out;1\n"},
      {two.size() + 18, 0, one + "devices.left_out;2\n"},
      {all.size(), 5, two + "devices.left_out;6\n"},
      {19, 0, std::string("devices.left_out;3\n")},
      {18, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.capacity) + " " + std::to_string(c.alreadyLeftOut));
    EXPECT_EQ(eip::formatDiscoveryText(items, c.capacity, c.alreadyLeftOut), c.text);
  }
  EXPECT_EQ(eip::formatDiscoveryText({}, 0, 0), std::string());
}

// Answers the search like a device, then keeps sending valid answers until stopped: from
// ever new loopback addresses (each a sender the search has not heard yet), or again and
// again from one.
class AnswerFlood {
 public:
  AnswerFlood(std::uint16_t discoveryPort, bool newSenders) : newSenders_(newSenders) {
    listen_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(discoveryPort);
    bound_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    thread_ = std::thread([this] { run(); });
  }
  ~AnswerFlood() {
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    thread_.join();
    ::close(listen_);
  }
  bool bound() const { return bound_; }
  unsigned sent() const { return sent_.load(); }

 private:
  void run() {
    std::uint8_t request[64];
    sockaddr_in searcher{};
    socklen_t length = sizeof searcher;
    if (::recvfrom(listen_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&searcher), &length) <=
        0) {
      return;
    }
    eip::IdentityItem identity;
    identity.address = 0x7F0000FE;
    identity.port = 1;
    identity.serialNumber = 0xF100D;
    identity.productName = "Flood";
    simulator::DiscoveryAnswerPlan plan;
    plan.identity = identity;
    const auto answer = simulator::discoveryAnswers(eip::EncapsulationHeader{}, plan).front();
    const int out = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    for (std::uint32_t n = 0; !stop_; ++n) {
      iovec buffer{const_cast<std::uint8_t*>(answer.data()), answer.size()};
      alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
      msghdr message{};
      message.msg_name = &searcher;
      message.msg_namelen = sizeof searcher;
      message.msg_iov = &buffer;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      header->cmsg_level = IPPROTO_IP;
      header->cmsg_type = IP_PKTINFO;
      header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
      in_pktinfo info{};
      // 127.200.x.y: far from the addresses the tests' simulators take.
      info.ipi_spec_dst.s_addr = htonl(newSenders_ ? 0x7FC80001u + (n % 0xFFFE) : 0x7FC80001u);
      std::memcpy(CMSG_DATA(header), &info, sizeof info);
      if (::sendmsg(out, &message, 0) > 0) ++sent_;
      // About a thousand a second: well within what the search keeps over its bound, so
      // that the real devices' answers are not crowded out.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(out);
  }

  bool newSenders_;
  int listen_ = -1;
  bool bound_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<unsigned> sent_{0};
  std::thread thread_;
};

TEST(DiscoveryBound, AFloodOfAnswersEndsWithinTheBoundAndKeepsTheDevices) {
  for (const bool newSenders : {true, false}) {
    SCOPED_TRACE(newSenders ? "new senders" : "one sender");
    auto first = testing::StartSimulator(deviceConfig(0, "First", 11));
    auto config = deviceConfig(first->udpPort(), "Second", 22);
    config.faults.delayMilliseconds = 100;  // answers in the midst of the flood
    auto second = testing::StartSimulator(config);
    AnswerFlood flood(first->udpPort(), newSenders);
    ASSERT_TRUE(flood.bound());

    constexpr std::uint64_t kQuiet = 300, kLonger = 1000;
    const auto started = std::chrono::steady_clock::now();
    std::size_t notKept = 0;
    const auto items =
        eip::DiscoveryManager(kLoopbackBroadcast, first->udpPort(), kQuiet, kLonger).discover(&notKept);
    const auto took = std::chrono::steady_clock::now() - started;

    // New senders keep the quiet wait from ending: the bound ends the search. One sender's
    // repeats do not restart the wait at all.
    EXPECT_LT(took, std::chrono::milliseconds(newSenders ? kQuiet + kLonger + 700 : kQuiet + 100 + 700));
    std::set<std::uint32_t> serials;
    std::size_t floodRecords = 0;
    for (const auto& item : items) {
      serials.insert(item.serialNumber);
      floodRecords += item.serialNumber == 0xF100D;
    }
    EXPECT_TRUE(serials.contains(11));
    EXPECT_TRUE(serials.contains(22));
    EXPECT_LE(items.size(), eip::DiscoveryManager::kMaxItems);
    if (newSenders) {
      EXPECT_GT(floodRecords, 100u);
    } else {
      EXPECT_EQ(floodRecords, 1u) << "a sender counts once";
      EXPECT_GT(flood.sent(), 10u);
    }
  }
}

// A ListIdentity reply with one identity item for 10.0.0.1:44818, written out field by field.
std::vector<std::uint8_t> listIdentityReply(std::uint32_t serial) {
  std::vector<std::uint8_t> item = {0x01, 0x00,              // protocol version
                                    0x00, 0x02, 0xAF, 0x12,  // AF_INET, port 44818 (big-endian)
                                    0x0A, 0x00, 0x00, 0x01,  // 10.0.0.1 (big-endian)
                                    0,    0,    0,    0,    0,    0,    0, 0,  // zero
                                    0x01, 0x00, 0x0C, 0x00, 0x01, 0x00,        // vendor 1, type 12, product 1
                                    0x01, 0x01, 0x00, 0x00};                   // revision 1.1, status 0
  for (int shift = 0; shift < 32; shift += 8) item.push_back(static_cast<std::uint8_t>(serial >> shift));
  item.insert(item.end(), {0x01, 'D', 0x03});  // name "D", state 3
  std::vector<std::uint8_t> data = {0x01, 0x00, 0x0C, 0x00, static_cast<std::uint8_t>(item.size()), 0x00};
  data.insert(data.end(), item.begin(), item.end());
  std::vector<std::uint8_t> datagram = {0x63, 0x00, static_cast<std::uint8_t>(data.size()), 0x00};
  datagram.resize(24, 0);  // session, status, sender context, options: all 0
  datagram.insert(datagram.end(), data.begin(), data.end());
  return datagram;
}

TEST(DiscoveryBound, EachSenderLeftOutIsCountedOnceHoweverOftenItAnswers) {
  eip::IdentityAnswers answers;
  const auto sender = [](std::uint32_t n) { return 0x0A000000u + n; };
  for (std::uint32_t n = 0; n < eip::IdentityAnswers::kMaxItems; ++n) {
    ASSERT_TRUE(answers.take(listIdentityReply(n), sender(n), 44818));
  }
  constexpr std::uint32_t kLeftOut = 905;
  for (int repeat = 0; repeat < 3; ++repeat) {
    for (std::uint32_t n = 0; n < eip::IdentityAnswers::kMaxItems + kLeftOut; ++n) {
      // Only the first answer of a sender left out is news; repeats of any sender are not.
      const bool firstOfLeftOut = repeat == 0 && n >= eip::IdentityAnswers::kMaxItems;
      ASSERT_EQ(answers.take(listIdentityReply(n), sender(n), 44818), firstOfLeftOut) << n;
    }
  }
  EXPECT_EQ(answers.items().size(), eip::IdentityAnswers::kMaxItems);
  EXPECT_EQ(answers.notKept(), kLeftOut);
}

}  // namespace
}  // namespace quillmar::testing
