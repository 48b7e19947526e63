// The state behind "Assign addresses...": the request list, the assignments, when a device is
// looked for at its new address, and the switch to static configuration against a simulated
// device on loopback.
#include <gtest/gtest.h>

#include "core/commissioning/address_assign_model.h"
#include "core/commissioning/static_switch.h"
#include "eip/access_library.h"
#include "eip/device_identity.h"
#include "tests/common/loopback_devices.h"
#include "text/text_encoding.h"

namespace quillmar {
namespace {

constexpr dhcp::MacAddress kMac = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x01};
constexpr dhcp::MacAddress kOtherMac = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x02};
constexpr std::uint32_t kAssigned = 0xC0000214;  // 192.0.2.20

dhcp::ServerEvent Event(dhcp::ServerEvent::Kind kind, const std::string& message, dhcp::MacAddress mac = kMac,
                        std::uint32_t address = kAssigned) {
  dhcp::ServerEvent event;
  event.kind = kind;
  event.mac = mac;
  event.dhcp = message != "BOOTREQUEST" && message != "BOOTREPLY";
  event.message = message;
  event.address = address;
  return event;
}

dhcp::ServerEvent Answer(const std::string& message, dhcp::MacAddress mac = kMac,
                         std::uint32_t address = kAssigned) {
  return Event(dhcp::ServerEvent::Kind::kAnswer, message, mac, address);
}

TEST(AddressAssignModelTest, ListsEveryRequestWithWhatTheClientSentMadePrintable) {
  AddressAssignModel model;
  dhcp::ServerEvent discover = Event(dhcp::ServerEvent::Kind::kRequest, "DISCOVER", kOtherMac, 0);
  discover.vendor_class = "Adapter\x1b[2J";
  discover.host_name = "line7";
  discover.note = "no address assigned to this MAC";
  EXPECT_FALSE(model.Take(discover));
  EXPECT_FALSE(model.Take(Event(dhcp::ServerEvent::Kind::kRequest, "BOOTREQUEST", kMac, 0)));
  dhcp::ServerEvent unreadable;
  unreadable.kind = dhcp::ServerEvent::Kind::kUnreadable;
  unreadable.note = "shorter than a BOOTP message";
  EXPECT_FALSE(model.Take(unreadable));

  ASSERT_EQ(model.rows().size(), 3u);
  const AddressRequestRow& first = model.rows()[0];
  EXPECT_EQ(first.mac, kOtherMac);
  EXPECT_EQ(first.protocol, "DHCP");
  EXPECT_EQ(first.message, "DISCOVER");
  EXPECT_EQ(first.vendor_class, "Adapter\\x1b[2J");
  EXPECT_EQ(first.host_name, "line7");
  EXPECT_EQ(first.address, "");
  EXPECT_EQ(first.note, "no address assigned to this MAC");
  EXPECT_FALSE(first.answer);
  EXPECT_EQ(model.rows()[1].protocol, "BOOTP");
  EXPECT_EQ(model.rows()[2].protocol, "");

  for (std::size_t i = 0; i < AddressAssignModel::kMaxRows; ++i)
    model.Take(Event(dhcp::ServerEvent::Kind::kRequest, "DISCOVER", kMac, 0));
  EXPECT_EQ(model.rows().size(), AddressAssignModel::kMaxRows);
  EXPECT_EQ(model.rows().front().mac, kMac);  // the oldest went first
}

TEST(AddressAssignModelTest, AssignsOneAddressPerMacAndRefusesClashes) {
  AddressAssignModel model;
  EXPECT_EQ(model.Assign("02:00:5e:10:00:01", "192.0.2.20/24,192.0.2.1"), "");
  // The same MAC again replaces its settings; a second MAC may not take the address.
  EXPECT_EQ(model.Assign("02-00-5E-10-00-01", "192.0.2.21/24,192.0.2.1,192.0.2.53"), "");
  EXPECT_NE(model.Assign("02:00:5e:10:00:02", "192.0.2.21/24"), "");
  EXPECT_NE(model.Assign("02:00:5e:10:00:02", "192.0.2.255/24"), "");  // the subnet's broadcast
  EXPECT_NE(model.Assign("not a mac", "192.0.2.30/24"), "");
  EXPECT_EQ(model.Assign("02:00:5e:10:00:02", "192.0.2.20/24"), "");

  ASSERT_EQ(model.devices().size(), 2u);
  const AssignedDevice* first = model.Find(kMac);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->assignment.address, 0xC0000215u);
  EXPECT_EQ(first->assignment.dns, 0xC0000235u);
  const dhcp::AssignmentTable table = model.Table();
  ASSERT_NE(table.Find(kOtherMac), nullptr);
  EXPECT_EQ(table.Find(kOtherMac)->address, kAssigned);

  EXPECT_TRUE(model.Unassign(kOtherMac));
  EXPECT_FALSE(model.Unassign(kOtherMac));
  EXPECT_EQ(model.Table().Find(kOtherMac), nullptr);
}

TEST(AddressAssignModelTest, LooksForADeviceOnceTheServerGaveItItsAddress) {
  struct Case {
    const char* name;
    dhcp::ServerEvent event;
    bool looked_for;
  };
  const Case cases[] = {
      {"a request", Event(dhcp::ServerEvent::Kind::kRequest, "REQUEST"), false},
      {"an offer: the device has not taken it yet", Answer("OFFER"), false},
      {"a refusal", Answer("NAK"), false},
      {"an acknowledgement", Answer("ACK"), true},
      {"a BOOTP reply", Answer("BOOTREPLY"), true},
      {"an answer to a MAC nobody assigned", Answer("ACK", kOtherMac), false},
      {"an address other than the one assigned", Answer("ACK", kMac, kAssigned + 1), false},
  };
  for (const Case& c : cases) {
    AddressAssignModel model;
    ASSERT_EQ(model.Assign("02:00:5e:10:00:01", "192.0.2.20/24"), "");
    const std::optional<FollowUpLookup> lookup = model.Take(c.event);
    EXPECT_EQ(lookup.has_value(), c.looked_for) << c.name;
    if (lookup) {
      EXPECT_EQ(lookup->mac, kMac);
      EXPECT_EQ(lookup->address, kAssigned);
      EXPECT_EQ(model.Find(kMac)->state, FollowUpState::kLooking) << c.name;
    }
  }
}

TEST(AddressAssignModelTest, OffersTheSwitchOnlyForADeviceFoundAtItsNewAddress) {
  AddressAssignModel model;
  ASSERT_EQ(model.Assign("02:00:5e:10:00:01", "192.0.2.20/24"), "");
  EXPECT_FALSE(model.OffersStaticSwitch(kMac));
  ASSERT_TRUE(model.Take(Answer("ACK")));
  // A renewal while it is looked for starts no second lookup.
  EXPECT_FALSE(model.Take(Answer("ACK")));
  EXPECT_FALSE(model.OffersStaticSwitch(kMac));

  model.LookupDone(kMac, std::nullopt);
  EXPECT_EQ(model.Find(kMac)->state, FollowUpState::kNotFound);
  EXPECT_FALSE(model.OffersStaticSwitch(kMac));
  // A device not found asks again later: it is looked for again.
  ASSERT_TRUE(model.Take(Answer("ACK")));
  model.LookupDone(kMac, std::string("Line 7 Adapter"));
  EXPECT_EQ(model.Find(kMac)->product, "Line 7 Adapter");
  EXPECT_TRUE(model.OffersStaticSwitch(kMac));
  EXPECT_FALSE(model.Take(Answer("ACK")));  // found: a renewal changes nothing

  StaticSwitch refused;
  refused.answer = "0x0E Attribute not settable";
  ASSERT_TRUE(model.BeginStaticSwitch(kMac));
  EXPECT_FALSE(model.BeginStaticSwitch(kMac));  // one switch at a time
  model.StaticSwitchDone(kMac, refused);
  EXPECT_EQ(model.Find(kMac)->state, FollowUpState::kRefused);
  EXPECT_EQ(model.Find(kMac)->outcome, "0x0E Attribute not settable");
  EXPECT_TRUE(model.OffersStaticSwitch(kMac));  // it may be tried again

  StaticSwitch accepted;
  accepted.accepted = true;
  accepted.answer = "accepted; configuration control reads static";
  accepted.read_back = TcpIpInterface{};
  accepted.read_back->configuration.address = kAssigned;
  ASSERT_TRUE(model.BeginStaticSwitch(kMac));
  model.StaticSwitchDone(kMac, accepted);
  EXPECT_EQ(model.Find(kMac)->state, FollowUpState::kSwitched);
  EXPECT_EQ(model.Find(kMac)->read_back_address, kAssigned);
  EXPECT_FALSE(model.OffersStaticSwitch(kMac));
  EXPECT_FALSE(model.Take(Answer("ACK")));
}

class StaticSwitchTest : public ::testing::Test {
 protected:
  void Start(simulator::CommissioningConfig commissioning) {
    ASSERT_EQ(library_.Load(testing::LibraryFolder()), 1);
    simulator::SimulatorConfig config;
    config.commissioning = std::move(commissioning);
    const std::string address = testing::NextLoopbackAddress();
    device_ = testing::StartSimulator(config, address, testing::FreeUdpPort());
    ASSERT_TRUE(device_);
    record_.address = WideString(DecodeUtf8(address));
    record_.port = device_->tcpPort();
  }
  ServiceSender Sender() { return LibrarySender(library_, record_, 3); }

  AccessLibrary library_;
  std::unique_ptr<simulator::DeviceSimulator> device_;
  DeviceIdentity record_{&library_};
};

TEST_F(StaticSwitchTest, SetsConfigurationControlToStaticAndReadsTheAddressBack) {
  simulator::CommissioningConfig commissioning;
  commissioning.control = 0x11;  // DHCP, with the DNS enable bit that must stay
  Start(commissioning);
  const StaticSwitch result = SwitchToStaticConfiguration(Sender());
  EXPECT_TRUE(result.accepted) << result.answer;
  EXPECT_FALSE(result.already_static);
  ASSERT_TRUE(result.read_back);
  EXPECT_EQ(result.read_back->control, 0x10u);
  EXPECT_EQ(result.read_back->configuration.address, 0xC0A8010Au);

  // Done once, a second switch sends nothing.
  const StaticSwitch again = SwitchToStaticConfiguration(Sender());
  EXPECT_TRUE(again.accepted);
  EXPECT_TRUE(again.already_static);
}

TEST_F(StaticSwitchTest, AReadOnlyDeviceSaysWhyAndKeepsAskingForItsAddress) {
  simulator::CommissioningConfig commissioning;
  commissioning.settable = false;
  Start(commissioning);
  const StaticSwitch result = SwitchToStaticConfiguration(Sender());
  EXPECT_FALSE(result.accepted);
  EXPECT_NE(result.answer.find("0x0E"), std::string::npos) << result.answer;
  ASSERT_TRUE(result.read_back);
  EXPECT_EQ(result.read_back->control, 1u);
}

TEST_F(StaticSwitchTest, ASilentDeviceLeavesNothingChangedAndSaysSo) {
  Start({});
  device_.reset();  // nobody answers any more
  const StaticSwitch result = SwitchToStaticConfiguration(LibrarySender(library_, record_, 1));
  EXPECT_FALSE(result.accepted);
  EXPECT_FALSE(result.read_back);
  EXPECT_NE(result.answer.find("could not be read"), std::string::npos) << result.answer;
}

}  // namespace
}  // namespace quillmar
