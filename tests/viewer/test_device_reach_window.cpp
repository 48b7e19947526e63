// A device's route and messaging in the real main window (offscreen), against a simulated
// controller whose CPU sits in slot 3 and which serves tags only on connections.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <optional>
#include <string>

#include "eip/library/api/ethernetip_api.h"
#include "storage/settings_store.h"
#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"
#include "tests/viewer/window_test_support.h"
#include "viewer/device_reach_dialog.h"
#include "viewer/main_window.h"
#include "viewer/main_window_layout.h"

namespace quillmar {
namespace {

class DeviceReachWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    saved_config_ = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    udp_port_ = testing::FreeUdpPort();
    simulator::SimulatorConfig config;
    config.identity.productName = "Slot 3 Controller";
    config.controller.route = eip::RoutePath::slot(3);
    config.controller.connectedTagsOnly = true;
    config.recordedPacketLimit = 100000;
    config.tags.push_back({"Speed", CIP_TYPE_REAL, 1, {0x00, 0x00, 0xC0, 0x3F}});  // 1.5
    char address[32];
    std::snprintf(address, sizeof address, "127.251.%u.7", static_cast<unsigned>(getpid()) & 0xFF);
    address_ = address;
    device_ = testing::StartSimulator(config, address_, udp_port_);
  }
  void TearDown() override {
    if (saved_config_)
      ::setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }

  // No broadcast reaches the controller: it is added by hand, with the reach typed in.
  MainWindowOptions Options() {
    MainWindowOptions options = testing::WindowOptions(udp_port_, folder_.path(), u"127.0.0.254");
    options.request_preset = RequestPreset{.epath_form = false, .texts = {}};
    options.request_preset->texts.tag = WideString(u"Speed");
    options.request_preset->texts.count = WideString(u"1");
    options.run_reach_dialog = [this](DeviceReachDialog& dialog) {
      if (dialog.host_edit() != nullptr)
        dialog.host_edit()->setText(QString::fromStdString(address_ + ":" + std::to_string(udp_port_)));
      dialog.route_edit()->setText(route_);
      dialog.messaging_box()->setCurrentIndex(MessagingItem(messaging_));
      return true;
    };
    return options;
  }

  static std::string Cell(MainWindow& window, int row, int column) {
    WideString text;
    window.value_list().GetItemText(&text, column, row);
    return text.ToUtf8Bytes();
  }
  static std::string Status(MainWindow& window) {
    WideString text;
    window.GetItemText(kIdStatusText, &text);
    return text.ToUtf8Bytes();
  }
  std::size_t ForwardCloses() const {
    std::size_t count = 0;
    for (const auto& request : device_->receivedMessageRequests())
      count += !request.empty() && request[0] == 0x4E;
    return count;
  }

  testing::TempFolder folder_;
  std::optional<std::string> saved_config_;
  std::uint16_t udp_port_ = 0;
  std::string address_;
  std::unique_ptr<simulator::DeviceSimulator> device_;
  QString route_ = QStringLiteral("1,3");
  ReachMessaging messaging_ = ReachMessaging::kConnected;
};

TEST_F(DeviceReachWindowTest, AnAddedControllerInSlotThreeIsReadOnAConnectionThatPollingStopCloses) {
  ASSERT_TRUE(device_);
  {
    MainWindow window(Options());
    testing::RunWindowThenClose(window, [&] {
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return Status(window).find("No device answered") != std::string::npos; }, 20000));
      window.DoCommand(kCommandAddDevice, ui::kNotifyClicked);
      ASSERT_TRUE(QTest::qWaitFor([&] { return window.device_box().combo()->isEnabled(); }, 10000))
          << Status(window);
      // The first device found starts polling (the first-start options ask for it).
      if (!window.polling().polling()) window.DoCommand(kCommandPolling, ui::kNotifyClicked);
      ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(window, 0, kFloatColumn) == "1.500"; }, 10000))
          << Cell(window, 0, kFloatColumn) << " / " << Status(window);
      EXPECT_EQ(device_->openConnections(), 1u);
      EXPECT_EQ(ForwardCloses(), 0u);
      window.DoCommand(kCommandPolling, ui::kNotifyClicked);
      ASSERT_FALSE(window.polling().polling());
      EXPECT_TRUE(QTest::qWaitFor([&] { return device_->openConnections() == 0; }, 5000));
      EXPECT_EQ(ForwardCloses(), 1u);
    });
  }
  SettingsStore store;
  ASSERT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey), 1);
  WideString stored;
  store.ReadString(u"AddedDevices", stored, u"");
  EXPECT_EQ(stored.ToUtf8Bytes(), address_ + ":" + std::to_string(udp_port_) + "|1,3|connected");
}

}  // namespace
}  // namespace quillmar
