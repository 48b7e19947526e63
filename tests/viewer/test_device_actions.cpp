// "Get EDS from device" and "Reset device..." in the real main window on the offscreen
// platform, against simulated devices on loopback; and the health view in German.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/viewer_session.h"
#include "resources/string_table.h"
#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"
#include "tests/viewer/window_test_support.h"
#include "viewer/health_dialog.h"
#include "viewer/main_window_layout.h"
#include "viewer/reset_confirm_dialog.h"

namespace quillmar {
namespace {

const std::filesystem::path kSampleEds =
    std::filesystem::path(QUILLMAR_SOURCE_DIR) / "tests/core/eds/sample_drive.eds";

class DeviceActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* previous = std::getenv("XDG_DATA_HOME");
    saved_ = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (folder_.path() / "data").c_str(), 1);
    port_ = testing::FreeUdpPort();
  }
  void TearDown() override {
    if (saved_)
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }
  // A device of the sample EDS file's vendor, product and revision, serving the commissioning
  // objects; with `eds` its File Object holds that file.
  std::unique_ptr<simulator::DeviceSimulator> Start(bool eds) {
    simulator::SimulatorConfig config;
    config.identity.productName = "Line 7 Drive";
    config.identity.vendorId = 0x0123;
    config.identity.productCode = 77;
    config.identity.revisionMajor = 3;
    config.commissioning = simulator::CommissioningConfig{};
    if (eds) {
      std::ifstream file(kSampleEds, std::ios::binary);
      std::stringstream bytes;
      bytes << file.rdbuf();
      const std::string text = bytes.str();
      config.commissioning->edsFile = std::vector<std::uint8_t>(text.begin(), text.end());
    }
    return testing::StartSimulator(config, testing::NextLoopbackAddress(), port_);
  }
  static std::string Status(MainWindow& window) {
    WideString text;
    window.GetItemText(kIdStatusText, &text);
    return text.ToUtf8Bytes();
  }
  static bool WaitForStatus(MainWindow& window, const std::string& part) {
    return QTest::qWaitFor([&] { return Status(window).find(part) != std::string::npos; }, 20000);
  }
  static bool WaitForDevice(MainWindow& window) {
    return QTest::qWaitFor([&] { return window.library().devices().Count() == 1; }, 10000) &&
           QTest::qWaitFor([&] { return window.device_box().combo()->isEnabled(); }, 10000);
  }

  testing::TempFolder folder_;
  std::optional<std::string> saved_;
  std::uint16_t port_ = 0;
};

TEST_F(DeviceActionsTest, GetEdsWritesTheDevicesFileIntoTheFolderAndItsMeaningsAreUsed) {
  auto device = Start(true);
  ASSERT_TRUE(device);
  MainWindow window(testing::WindowOptions(port_, folder_.path()));
  testing::RunWindowThenClose(window, [&] {
    ASSERT_TRUE(WaitForDevice(window));
    // Nothing is known about the device before.
    const auto before = window.session().eds_library().Wait();
    EXPECT_EQ(before->Find(0x0123, 77, 3), nullptr);
    window.DoCommand(kCommandGetDeviceEds, ui::kNotifyClicked);
    ASSERT_TRUE(WaitForStatus(window, "its meanings are in use")) << Status(window);
    const std::filesystem::path written =
        folder_.path() / "data/Brevanta/Quillmar/EDS/device_0123_004d_r3.eds";
    EXPECT_EQ(testing::TempFolder::ReadFile(written), testing::TempFolder::ReadFile(kSampleEds));
    EXPECT_NE(window.session().eds_library().Current()->Find(0x0123, 77, 3), nullptr);
  });
}

TEST_F(DeviceActionsTest, GetEdsFromADeviceWithoutFileObjectSaysSo) {
  auto device = Start(false);
  ASSERT_TRUE(device);
  MainWindow window(testing::WindowOptions(port_, folder_.path()));
  testing::RunWindowThenClose(window, [&] {
    ASSERT_TRUE(WaitForDevice(window));
    window.DoCommand(kCommandGetDeviceEds, ui::kNotifyClicked);
    ASSERT_TRUE(WaitForStatus(window, "Line 7 Drive has no File Object: it offers no EDS file"))
        << Status(window);
    EXPECT_FALSE(
        std::filesystem::exists(folder_.path() / "data/Brevanta/Quillmar/EDS/device_0123_004d_r3.eds"));
  });
}

TEST_F(DeviceActionsTest, ResetAsksNamingTheDeviceThenSendsTheTypeAndLooksForItAgain) {
  auto device = Start(false);
  ASSERT_TRUE(device);
  MainWindow window(testing::WindowOptions(port_, folder_.path()));
  // Identity Reset: service 0x05, path of 2 words: class 0x01, instance 1; then the type.
  const auto resets = [&](std::uint8_t type) {
    const std::vector<std::uint8_t> expected = {0x05, 0x02, 0x20, 0x01, 0x24, 0x01, type};
    int count = 0;
    for (const auto& request : device->receivedMessageRequests()) count += request == expected;
    return count;
  };
  testing::RunWindowThenClose(window, [&] {
    ASSERT_TRUE(WaitForDevice(window));
    // Cancelled: nothing is sent.
    window.DoCommand(kCommandResetDevice, ui::kNotifyClicked);
    auto* question = window.window()->findChild<ResetConfirmDialog*>();
    ASSERT_NE(question, nullptr);
    const std::string text = question->question()->text().toStdString();
    EXPECT_NE(text.find(device->address()), std::string::npos) << text;
    EXPECT_NE(text.find("Line 7 Drive (product code 77)"), std::string::npos) << text;
    EXPECT_EQ(question->types()->count(), 3);
    question->reject();
    QTest::qWait(200);
    EXPECT_EQ(resets(0) + resets(1), 0);

    window.DoCommand(kCommandResetDevice, ui::kNotifyClicked);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.window()->findChild<ResetConfirmDialog*>() != nullptr; }));
    question = window.window()->findChild<ResetConfirmDialog*>();
    question->types()->setCurrentIndex(1);
    question->reset_button()->click();
    ASSERT_TRUE(WaitForStatus(window, "Line 7 Drive was reset (type 1) and answers again")) << Status(window);
    EXPECT_EQ(resets(1), 1);

    // A type the device does not offer: its refusal is shown.
    window.DoCommand(kCommandResetDevice, ui::kNotifyClicked);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.window()->findChild<ResetConfirmDialog*>() != nullptr; }));
    question = window.window()->findChild<ResetConfirmDialog*>();
    question->types()->setCurrentIndex(2);
    question->reset_button()->click();
    ASSERT_TRUE(WaitForStatus(window, "Line 7 Drive refused the reset: 0x20")) << Status(window);
  });
}

TEST_F(DeviceActionsTest, WithoutADeviceTheActionsSaySoInTheStatusLine) {
  // A window of its own for each, so that the line each one shows is its own.
  for (int command : {kCommandDeviceHealth, kCommandGetDeviceEds, kCommandResetDevice}) {
    MainWindow window(testing::WindowOptions(port_, folder_.path()));
    testing::RunWindowThenClose(window, [&] {
      EXPECT_EQ(Status(window).find("Select a device first"), std::string::npos);
      window.DoCommand(command, ui::kNotifyClicked);
      EXPECT_TRUE(Status(window).ends_with("Select a device first")) << command << ": " << Status(window);
      EXPECT_EQ(window.window()->findChild<ResetConfirmDialog*>(), nullptr);
      EXPECT_EQ(window.window()->findChild<HealthDialog*>(), nullptr);
    });
  }
}

}  // namespace
}  // namespace quillmar
