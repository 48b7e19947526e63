// The commissioning dialogs on the offscreen platform: the health view opened from the main
// window against a simulated device on loopback, and "Assign addresses..." with the requests,
// assignments and follow-ups it shows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "eip/access_library.h"
#include "resources/string_table.h"
#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"
#include "tests/viewer/window_test_support.h"
#include "viewer/assign_addresses_dialog.h"
#include "viewer/health_dialog.h"
#include "viewer/main_window_layout.h"

namespace quillmar {
namespace {

QTreeWidgetItem* Row(QTreeWidget* list, const QString& name) {
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->text(HealthDialog::kNameColumn) == name) return list->topLevelItem(i);
  return nullptr;
}

TEST(CommissioningDialogsTest, HealthViewShowsTheDeviceAndMarksCountersThatGrew) {
  testing::TempFolder folder;
  const std::uint16_t port = testing::FreeUdpPort();
  simulator::SimulatorConfig config;
  config.identity.productName = "Line 7 Adapter";
  config.identity.status = 0x0035;  // owned (bit 0), configured (bit 2), extended status 3
  config.commissioning = simulator::CommissioningConfig{};
  auto device = testing::StartSimulator(config, testing::NextLoopbackAddress(), port);
  ASSERT_TRUE(device);
  MainWindow window(testing::WindowOptions(port, folder.path()));
  testing::RunWindowThenClose(window, [&] {
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.library().devices().Count() == 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.device_box().combo()->isEnabled(); }, 10000));
    window.DoCommand(kCommandDeviceHealth, ui::kNotifyClicked);
    auto* health = window.window()->findChild<HealthDialog*>();
    ASSERT_NE(health, nullptr);
    EXPECT_TRUE(health->windowTitle().contains("Line 7 Adapter"));
    EXPECT_TRUE(health->periodic()->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return health->readings().count() == 1; }, 10000));
    QTreeWidget* values = health->values();
    ASSERT_NE(Row(values, "Status"), nullptr);
    EXPECT_EQ(Row(values, "Status")->text(HealthDialog::kValueColumn).toStdString(),
              "0x0035 (owned, configured, extended status 3 (no I/O connections established), no faults)");
    EXPECT_EQ(Row(values, "Interface speed")->text(HealthDialog::kValueColumn), "100 Mbit/s");
    EXPECT_TRUE(Row(values, "Interface flags")->text(HealthDialog::kValueColumn).contains("full duplex"));
    EXPECT_EQ(Row(values, "Encapsulation inactivity time-out")->text(HealthDialog::kValueColumn), "120 s");
    EXPECT_EQ(Row(values, "Open requests")->text(HealthDialog::kChangeColumn), "");  // nothing before it

    // The device counts every request: its open requests grew by the reading itself; a counter
    // that stays (its time-outs) is not marked.
    health->Refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return health->readings().count() == 2; }, 10000));
    QTreeWidgetItem* grown = Row(values, "Open requests");
    EXPECT_TRUE(grown->text(HealthDialog::kChangeColumn).contains("grew"));
    EXPECT_TRUE(grown->font(HealthDialog::kValueColumn).bold());
    EXPECT_EQ(Row(values, "Connection time-outs")->text(HealthDialog::kChangeColumn), "");
    EXPECT_EQ(Row(values, "Status")->text(HealthDialog::kChangeColumn), "");
    EXPECT_TRUE(health->state()->text().contains("counters grew")) << health->state()->text().toStdString();

    window.DoCommand(kCommandAssignAddresses, ui::kNotifyClicked);
    EXPECT_NE(window.window()->findChild<AssignAddressesDialog*>(), nullptr);
  });
}

class AssignAddressesDialogTest : public ::testing::Test {
 protected:
  // One interface that the system does not have, one labelled address and one without any:
  // only the first may be picked, and starting on it is refused without touching a network.
  AssignAddressesSetup DialogSetup() {
    AssignAddressesSetup setup;
    setup.interfaces = [] {
      return std::vector<SystemInterface>{{"qm-absent0", 90, {{0xC0000201, 0xFFFFFF00}}},
                                          {"qm-absent0:1", 90, {{0xC0000301, 0xFFFFFF00}}},
                                          {"qm-noaddr", 91, {}}};
    };
    // Nobody is asked at a new address: the address given is not on loopback.
    setup.lookup_seconds = 0;
    return setup;
  }
  dhcp::ServerEvent Event(dhcp::ServerEvent::Kind kind, const std::string& message, std::uint32_t address) {
    dhcp::ServerEvent event;
    event.kind = kind;
    event.mac = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x01};
    event.dhcp = true;
    event.message = message;
    event.address = address;
    event.vendor_class = "Line 7 Adapter";
    return event;
  }

  AccessLibrary library_;
  ResourceTextSource texts_;
};

TEST_F(AssignAddressesDialogTest, OffersOneInterfaceAtATimeAndShowsWhyTheServerDidNotStart) {
  AssignAddressesDialog dialog(nullptr, library_, texts_, DialogSetup());
  ASSERT_EQ(dialog.interface_box()->count(), 1);
  EXPECT_EQ(dialog.interface_box()->itemText(0), "qm-absent0  (192.0.2.1/24)");
  dialog.StartServer();
  EXPECT_FALSE(dialog.serving());
  EXPECT_TRUE(dialog.state()->text().startsWith("Not started: ")) << dialog.state()->text().toStdString();
  EXPECT_TRUE(dialog.state()->text().contains("qm-absent0"));
}

TEST_F(AssignAddressesDialogTest, ListsRequestsAndFollowsTheDeviceThatGotItsAddress) {
  AssignAddressesDialog dialog(nullptr, library_, texts_, DialogSetup());
  dialog.mac_field()->setText("02:00:5e:10:00:01");
  dialog.settings_field()->setText("192.0.2.20/40");
  dialog.AssignTyped();
  EXPECT_EQ(dialog.devices()->topLevelItemCount(), 0);
  EXPECT_EQ(dialog.settings_field()->text(), "192.0.2.20/40");  // kept to be mended

  dialog.TakeEvent(Event(dhcp::ServerEvent::Kind::kRequest, "DISCOVER", 0));
  ASSERT_EQ(dialog.requests()->topLevelItemCount(), 1);
  QTreeWidgetItem* request = dialog.requests()->topLevelItem(0);
  EXPECT_EQ(request->text(AssignAddressesDialog::kMac), "02:00:5e:10:00:01");
  EXPECT_EQ(request->text(AssignAddressesDialog::kProtocol), "DHCP");
  EXPECT_EQ(request->text(AssignAddressesDialog::kVendorClass), "Line 7 Adapter");
  // A click on the request's row makes its MAC the one to assign.
  dialog.mac_field()->clear();
  emit dialog.requests()->itemClicked(request, 0);
  EXPECT_EQ(dialog.mac_field()->text(), "02:00:5e:10:00:01");

  dialog.settings_field()->setText("192.0.2.20/24,192.0.2.1");
  dialog.AssignTyped();
  ASSERT_EQ(dialog.devices()->topLevelItemCount(), 1);
  QTreeWidgetItem* device = dialog.devices()->topLevelItem(0);
  EXPECT_EQ(device->text(AssignAddressesDialog::kDeviceAssigned), "192.0.2.20/24, 192.0.2.1");
  EXPECT_EQ(device->text(AssignAddressesDialog::kDeviceState), "waiting for its request");
  dialog.devices()->setCurrentItem(device);
  EXPECT_FALSE(dialog.switch_button()->isEnabled());

  dialog.TakeEvent(Event(dhcp::ServerEvent::Kind::kAnswer, "ACK", 0xC0000214));
  EXPECT_EQ(dialog.requests()->topLevelItemCount(), 2);
  EXPECT_EQ(dialog.model().Find(dialog.model().devices()[0].assignment.mac)->state, FollowUpState::kLooking);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return dialog.model().devices()[0].state == FollowUpState::kNotFound; }, 5000));
  EXPECT_EQ(dialog.devices()->topLevelItem(0)->text(AssignAddressesDialog::kDeviceState),
            "does not answer at 192.0.2.20");
  EXPECT_FALSE(dialog.switch_button()->isEnabled());
}

TEST_F(AssignAddressesDialogTest, SpeaksGermanAndGreek) {
  texts_.SetLanguage(kLanguageGerman);
  EXPECT_EQ(AssignAddressesDialog(nullptr, library_, texts_, DialogSetup()).windowTitle(),
            "Adressen zuweisen");
  texts_.SetLanguage(kLanguageGreek);
  EXPECT_EQ(AssignAddressesDialog(nullptr, library_, texts_, DialogSetup()).windowTitle(),
            QString::fromUtf8("Ανάθεση διευθύνσεων"));
}

}  // namespace
}  // namespace quillmar
