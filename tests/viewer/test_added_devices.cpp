// Devices beyond the broadcast in the real main window (offscreen): "Add device..." with its
// setting, and range searches set in Options, against simulators that no broadcast reaches.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "resources/string_table.h"
#include "storage/settings_store.h"
#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"
#include "tests/viewer/window_test_support.h"
#include "text/qt_text.h"
#include "text/text_encoding.h"
#include "viewer/main_window.h"
#include "viewer/main_window_layout.h"
#include "viewer/options_dialog.h"

namespace quillmar {
namespace {

using testing::Wide;

// 127.X.P.host with P from the process id: no other test's simulator sits in these blocks.
std::string Address(unsigned block, unsigned host) {
  char text[32];
  std::snprintf(text, sizeof text, "127.%u.%u.%u", 252 + block, static_cast<unsigned>(getpid()) & 0xFF, host);
  return text;
}

class AddedDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    saved_config_ = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    device_port_ = testing::FreeUdpPort();
  }
  void TearDown() override {
    if (saved_config_)
      ::setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }

  std::unique_ptr<simulator::DeviceSimulator> StartDevice(const std::string& address, const std::string& name,
                                                          bool silent = false) {
    simulator::SimulatorConfig config;
    config.identity.productName = name;
    config.faults.silent = silent;
    return testing::StartSimulator(config, address, device_port_);
  }

  // The search goes to an address where nothing listens: no broadcast reaches the devices.
  MainWindowOptions Options() {
    MainWindowOptions options = testing::WindowOptions(device_port_, folder_.path(), u"127.0.0.254");
    options.ask_host = [this](QWidget*, const QString&, const QString&, QString* text) {
      *text = QString::fromStdString(typed_host_);
      return true;
    };
    return options;
  }

  void RunWindow(MainWindow& window, const std::function<void()>& steps) {
    testing::RunWindowThenClose(window, steps);
  }

  static std::string Status(MainWindow& window) {
    WideString text;
    window.GetItemText(kIdStatusText, &text);
    return text.ToUtf8Bytes();
  }
  static bool WaitForStatus(MainWindow& window, const std::string& part, int milliseconds = 10000) {
    return QTest::qWaitFor([&] { return Status(window).find(part) != std::string::npos; }, milliseconds);
  }
  static bool SearchEnded(MainWindow& window) {
    return QTest::qWaitFor(
        [&] {
          return window.device_box().combo()->isEnabled() ||
                 window.device_box().ItemText(0) == QStringLiteral("No device found");
        },
        20000);
  }
  static std::string StoredText(const char16_t* key) {
    SettingsStore store;
    EXPECT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey), 1);
    WideString value;
    store.ReadString(key, value, u"(none)");
    return value.ToUtf8Bytes();
  }

  testing::TempFolder folder_;
  std::optional<std::string> saved_config_;
  std::uint16_t device_port_ = 0;
  std::string typed_host_;
};

TEST_F(AddedDevicesTest, AnAddedDeviceIsListedRememberedAndAskedAgainAtTheNextStart) {
  auto device = StartDevice(Address(0, 1), "Remote Adapter");
  const std::string host = Address(0, 1) + ":" + std::to_string(device_port_);
  {
    MainWindow window(Options());
    RunWindow(window, [&] {
      ASSERT_TRUE(SearchEnded(window));
      ASSERT_TRUE(WaitForStatus(window, "No device answered"));
      typed_host_ = " " + host + " ";
      window.DoCommand(kCommandAddDevice, ui::kNotifyClicked);
      ASSERT_TRUE(WaitForStatus(window, host + " answered and was added: Remote Adapter - " + Address(0, 1)))
          << Status(window);
      ASSERT_EQ(window.device_box().Count(), 1);
      EXPECT_TRUE(window.device_box().ItemText(0).startsWith(
          QString::fromStdString("Remote Adapter - " + Address(0, 1) + ":")))
          << window.device_box().ItemText(0).toStdString();
      EXPECT_TRUE(window.device_box().combo()->isEnabled());
      // Adding it twice keeps one entry.
      window.DoCommand(kCommandAddDevice, ui::kNotifyClicked);
      ASSERT_TRUE(QTest::qWaitFor([&] { return Status(window).find("Asking") == std::string::npos; }, 5000));
      EXPECT_EQ(window.device_box().Count(), 1);
      EXPECT_EQ(window.added_devices().size(), 1u);
    });
  }
  EXPECT_EQ(StoredText(u"AddedDevices"), host);

  // The next start lists it although no broadcast reaches it; "Remove device..." forgets it.
  device->clearReceived();
  auto options = Options();
  QStringList offered;
  options.choose_item = [&](QWidget*, const QString&, const QString&, const QStringList& items, int* chosen) {
    offered = items;
    *chosen = 0;
    return true;
  };
  {
    MainWindow window(options);
    RunWindow(window, [&] {
      ASSERT_TRUE(QTest::qWaitFor([&] { return window.device_box().combo()->isEnabled(); }, 10000));
      EXPECT_TRUE(window.device_box().ItemText(0).startsWith(
          QString::fromStdString("Remote Adapter - " + Address(0, 1) + ":")))
          << window.device_box().ItemText(0).toStdString();
      window.DoCommand(kCommandRemoveDevice, ui::kNotifyClicked);
      EXPECT_EQ(offered, QStringList{QString::fromStdString(host)});
      EXPECT_TRUE(window.added_devices().empty());
      EXPECT_NE(Status(window).find(host + " is no longer remembered"), std::string::npos) << Status(window);
      // It leaves the box at once, not at the next search.
      ASSERT_EQ(window.device_box().Count(), 1);
      EXPECT_EQ(window.device_box().ItemText(0).toStdString(), "No device found");
      EXPECT_FALSE(window.device_box().combo()->isEnabled());
    });
  }
  EXPECT_FALSE(device->receivedPackets().empty());
  EXPECT_EQ(StoredText(u"AddedDevices"), "");
}

// The window's own dialogs for adding and forgetting a device speak the window's language,
// their buttons too.
TEST_F(AddedDevicesTest, TheDeviceDialogsButtonsAreInTheWindowsLanguage) {
  const struct {
    unsigned language;
    QStringList buttons;
  } cases[] = {{kLanguageGerman, {"OK", "Abbrechen"}}, {kLanguageGreek, {"Εντάξει", "Άκυρο"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buttons.last().toStdString());
    {
      SettingsStore store;
      ASSERT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey), 1);
      store.WriteString(u"AddedDevices", u"127.0.0.99:2222");
      store.Close();
    }
    MainWindowOptions options = Options();
    options.ask_host = nullptr;  // the window's own dialogs
    options.language = c.language;
    MainWindow window(std::move(options));
    RunWindow(window, [&] {
      for (const int command : {kCommandAddDevice, kCommandRemoveDevice}) {
        QStringList shown;
        QTimer::singleShot(100, [&] {
          auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
          ASSERT_NE(dialog, nullptr);
          for (QPushButton* button : dialog->findChildren<QPushButton*>()) shown << button->text();
          dialog->reject();
        });
        window.DoCommand(command, ui::kNotifyClicked);
        shown.sort();
        QStringList expected = c.buttons;
        expected.sort();
        EXPECT_EQ(shown, expected) << command;
      }
    });
  }
}

TEST_F(AddedDevicesTest, AHostThatDoesNotAnswerSaysSoAndNothingIsAdded) {
  auto silent = StartDevice(Address(0, 2), "Silent Adapter", true);
  MainWindow window(Options());
  RunWindow(window, [&] {
    ASSERT_TRUE(SearchEnded(window));
    typed_host_ = Address(0, 2) + ":" + std::to_string(device_port_);
    window.DoCommand(kCommandAddDevice, ui::kNotifyClicked);
    EXPECT_TRUE(WaitForStatus(window, "Asking " + typed_host_, 1000));
    ASSERT_TRUE(WaitForStatus(window, typed_host_ + " did not answer; nothing was added")) << Status(window);
    EXPECT_EQ(window.device_box().ItemText(0), QStringLiteral("No device found"));
    EXPECT_TRUE(window.added_devices().empty());
    // A text that is no host is refused before anything is sent.
    typed_host_ = "plc one";
    window.DoCommand(kCommandAddDevice, ui::kNotifyClicked);
    EXPECT_NE(Status(window).find("plc one is no host name or IPv4 address"), std::string::npos)
        << Status(window);
  });
  EXPECT_FALSE(silent->receivedPackets().empty());
  EXPECT_EQ(StoredText(u"AddedDevices"), "");
}

TEST_F(AddedDevicesTest, ARangeSetInOptionsIsSearchedWithProgressAndRefusedWhenTooLarge) {
  auto first = StartDevice(Address(1, 3), "First In Range");
  auto second = StartDevice(Address(1, 12), "Second In Range");
  auto outside = StartDevice(Address(1, 40), "Outside");
  MainWindow window(Options());
  RunWindow(window, [&] {
    ASSERT_TRUE(SearchEnded(window));
    const std::string range = Address(1, 0) + "-" + Address(1, 15);
    bool refused_first = false;
    window.OpenOptions([&](OptionsDialog& dialog) {
      QTimer::singleShot(0, [&] {
        auto* ok = qobject_cast<QAbstractButton*>(dialog.GetItem(kIdOptionsOk));
        dialog.SetItemText(kIdSearchRange, u"10.0.0.0/8");
        QTest::mouseClick(ok, Qt::LeftButton);
        WideString problem;
        dialog.GetItemText(kIdSearchRangeProblem, &problem);
        EXPECT_EQ(problem.ToUtf8Bytes(), "Search range: more than 4096 addresses; give a smaller range");
        refused_first = dialog.window()->isVisible();
        dialog.SetItemText(kIdSearchRange, WideString(DecodeUtf8(range)).view());
        QTest::mouseClick(ok, Qt::LeftButton);
      });
    });
    EXPECT_TRUE(refused_first);
    window.DoCommand(kCommandSearch, ui::kNotifyClicked);
    EXPECT_TRUE(WaitForStatus(window, "Searching 16 of 16", 5000)) << Status(window);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.device_box().Count() == 2 && window.device_box().combo()->isEnabled(); }, 10000));
    EXPECT_EQ(Status(window).find("Searching"), std::string::npos);
  });
  EXPECT_TRUE(outside->receivedPackets().empty());
  EXPECT_EQ(StoredText(u"SearchRange"), Address(1, 0) + "-" + Address(1, 15));
}

TEST_F(AddedDevicesTest, StopEndsARangeSearch) {
  {
    SettingsStore store;
    ASSERT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey), 1);
    // 4096 addresses where no device listens: some 16 s unless stopped.
    store.WriteString(u"SearchRange", u"127.251.0.0/20");
    store.WriteNumber(u"Flags", 1);  // no polling, no update check
    store.Close();
  }
  MainWindow window(Options());
  RunWindow(window, [&] {
    ASSERT_TRUE(WaitForStatus(window, " of 4 096", 5000)) << Status(window);
    EXPECT_EQ(window.toolbar().Button(kCommandPolling)->text(), QStringLiteral("Stop"));
    const auto stopped = std::chrono::steady_clock::now();
    window.DoCommand(kCommandPolling, ui::kNotifyClicked);
    ASSERT_TRUE(WaitForStatus(window, "Search stopped after ", 3000)) << Status(window);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(3));
    EXPECT_FALSE(window.polling().polling());
    EXPECT_EQ(window.toolbar().Button(kCommandPolling)->text(), QStringLiteral("Polling"));
  });
}

}  // namespace
}  // namespace quillmar
