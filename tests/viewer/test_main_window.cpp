// The real main window on the offscreen platform against simulated devices on loopback.
#include <gtest/gtest.h>

#include <chrono>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "app/demo_run.h"
#include "resources/string_table.h"
#include "storage/settings_store.h"
#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"
#include "tests/viewer/window_test_support.h"
#include "text/qt_text.h"
#include "tools/simulator/demo_device.h"
#include "ui/dialog_units.h"
#include "viewer/main_window.h"
#include "viewer/main_window_layout.h"
#include "viewer/options_dialog.h"
#include "viewer/trace_pane.h"
#include "viewer/value_table.h"

namespace quillmar {
namespace {

using testing::Wide;

std::string Narrow(const WideString& text) {
  return text.ToUtf8Bytes();
}

// Saves what the window looks like into the build tree, for a look by eye.
void SaveScreenshot(MainWindow& window, const char* name) {
  const QString folder = ToQString(testing::LibraryFolder()) + QStringLiteral("../screenshots");
  QDir().mkpath(folder);
  window.window()->grab().save(folder + QStringLiteral("/") + QString::fromLatin1(name) +
                               QStringLiteral(".png"));
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    saved_config_ = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    port_ = testing::FreeUdpPort();
  }
  void TearDown() override {
    if (saved_config_)
      ::setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }

  // Settings as a user left them at the last shutdown.
  void StoreSettings(std::uint32_t flags, const std::u16string& klass, const std::u16string& attribute) {
    SettingsStore store;
    ASSERT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey), 1);
    store.WriteNumber(u"Flags", flags);
    store.WriteString(u"Class", klass);
    store.WriteString(u"Attribute", attribute);
    store.Close();
  }

  // Reads one request per address, as a cycle does when packets are switched off in Options.
  void StoreSingleReads() {
    SettingsStore store;
    ASSERT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey), 1);
    store.WriteNumber(u"CombineReads", 0);
    store.Close();
  }

  std::unique_ptr<simulator::DeviceSimulator> StartDevice(const std::string& address,
                                                          const std::string& name) {
    simulator::SimulatorConfig config;
    config.identity.productName = name;
    config.identity.serialNumber = 1000 + static_cast<std::uint32_t>(devices_started_++);
    config.attributes.push_back({100, 1, 1, {0x11, 0x22}, true});
    config.attributes.push_back({100, 1, 3, {0x33, 0x44}, true});
    simulator::TagDefinition speed;
    speed.name = "Speed";
    speed.type = CIP_TYPE_DINT;
    speed.elementCount = 3;
    speed.values = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    config.tags.push_back(speed);
    return testing::StartSimulator(config, address, port_);
  }

  MainWindowOptions Options() { return testing::WindowOptions(port_, folder_.path()); }

  // What most tests start with: one device at `address`, the EPath request of class `klass`,
  // instance 1 and `attribute` stored, and the window run on `steps`, then closed.
  void RunOnDevice(
      const std::string& address, const std::string& name, const std::u16string& klass,
      const std::u16string& attribute,
      const std::function<void(MainWindow&, std::unique_ptr<simulator::DeviceSimulator>&)>& steps) {
    auto device = StartDevice(address, name);
    StoreSettings(kFlagEPathForm, klass, attribute);
    MainWindow window(Options());
    RunWindow(window, [&] { steps(window, device); });
  }

  // Runs `steps` inside the window's own loop, then closes the window.
  void RunWindow(MainWindow& window, const std::function<void()>& steps) {
    testing::RunWindowThenClose(window, steps);
  }

  bool WaitForDevices(MainWindow& window, int count) {
    return QTest::qWaitFor(
        [&] { return window.device_box().Count() == count && window.device_box().combo()->isEnabled(); },
        10000);
  }

  // The one device found, Read Once clicked, and the first row showing `hex`.
  bool ReadOnceAndWaitFor(MainWindow& window, const std::string& hex) {
    if (!WaitForDevices(window, 1)) return false;
    window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
    return WaitForRows(window, 1) &&
           QTest::qWaitFor([&] { return Cell(window, 0, kHexColumn) == hex; }, 5000);
  }

  bool WaitForRows(MainWindow& window, int rows) {
    return QTest::qWaitFor([&] { return window.value_list().GetItemCount() == rows; }, 10000);
  }

  std::string Cell(MainWindow& window, int row, int column) {
    WideString text;
    window.value_list().GetItemText(&text, column, row);
    return Narrow(text);
  }

  // The events of a real double click on a cell: press, release, press, double click, release.
  void DoubleClickCell(MainWindow& window, int row, int column) {
    QTreeView* view = window.value_list().list();
    view->scrollTo(view->model()->index(row, column));
    QRect cell;
    EXPECT_EQ(window.value_list().GetSubItemRect(row, column, &cell), 1);
    QWidget* viewport = window.value_list().list()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cell.center());
    QTest::mousePress(viewport, Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, cell.center());
  }

  // The text of the open cell editor, or "" when none is open.
  std::string EditorText(MainWindow& window) {
    auto* edit = qobject_cast<QLineEdit*>(window.value_list().editor());
    return edit ? edit->text().toStdString() : std::string();
  }

  std::string ItemText(MainWindow& window, int id) {
    WideString text;
    window.GetItemText(id, &text);
    return Narrow(text);
  }

  testing::TempFolder folder_;
  std::optional<std::string> saved_config_;
  std::uint16_t port_ = 0;
  int devices_started_ = 0;
};

TEST_F(MainWindowTest, FirstStartFindsDevicesSortedAndStartsPollingByItself) {
  auto beta = StartDevice("127.0.0.2", "Beta Adapter");
  auto alpha = StartDevice("127.0.0.3", "Alpha Adapter");
  MainWindow window(Options());
  RunWindow(window, [&] {
    // First start: the defaults of every field.
    WideString service;
    window.service_box().GetText(&service);
    EXPECT_EQ(Narrow(service), "0x0E Get Attribute Single");
    EXPECT_EQ(ItemText(window, kIdClass), "0x01");
    EXPECT_EQ(ItemText(window, kIdInstance), "1");
    EXPECT_EQ(ItemText(window, kIdAttribute), "1");
    EXPECT_EQ(ItemText(window, kIdTag), "EngineSpeed");
    EXPECT_EQ(ItemText(window, kIdCount), "1");
    EXPECT_EQ(window.polling().period(), 1000u);
    EXPECT_FALSE(window.GetItem(kIdTag)->isEnabled());

    ASSERT_TRUE(WaitForDevices(window, 2));
    // The devices answer on ports of their own, which the box names beside the address.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Alpha Adapter - 127\\.0\\.0\\.3:\\d+$"))
                    .match(window.device_box().ItemText(0))
                    .hasMatch())
        << window.device_box().ItemText(0).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Beta Adapter - 127\\.0\\.0\\.2:\\d+$"))
                    .match(window.device_box().ItemText(1))
                    .hasMatch())
        << window.device_box().ItemText(1).toStdString();
    EXPECT_TRUE(window.polling().polling());  // the first search that found a device started it
    EXPECT_TRUE(window.GetItem(kIdClass)->isEnabled());

    const auto info_for = [&](int index) {
      window.device_box().Select(index);
      window.DoCommand(kIdDevice, ui::kNotifySelChange);
      return ItemText(window, kIdDeviceInfo);
    };
    const std::string alpha_info = info_for(0);
    const std::string beta_info = info_for(1);
    EXPECT_EQ(beta_info, "Status 0x0, Version 1.1, Vendor 1, Device 12, Product 1, Serial 1000");
    EXPECT_EQ(alpha_info, "Status 0x0, Version 1.1, Vendor 1, Device 12, Product 1, Serial 1001");

    // The Identity object's seven attributes as seven decoded rows.
    window.SetItemText(kIdAttribute, u"1-7");
    ASSERT_TRUE(WaitForRows(window, 7));
    EXPECT_EQ(Cell(window, 0, kNameColumn), "0x01 Identity Object / 1 / 1");
    EXPECT_EQ(Cell(window, 0, kHexColumn), "0x0100");  // EPath answers show most significant byte first
    EXPECT_EQ(Cell(window, 0, kSizeColumn), "2");
    SaveScreenshot(window, "main_window_polling");
  });
  SettingsStore store;
  ASSERT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey), 1);
  EXPECT_EQ(store.ReadNumber(u"Flags", 0), 7u);
  WideString attribute, broadcast;
  store.ReadString(u"Attribute", attribute, u"");
  EXPECT_EQ(attribute, u"1-7");
  store.ReadString(u"BroadcastAddress", broadcast, u"");
  EXPECT_EQ(broadcast, u"255.255.255.255");  // the test's loopback address is never stored
}

TEST_F(MainWindowTest, OneFailingEntryOfThreeShowsTheStatistics) {
  RunOnDevice(
      "127.0.0.4", "Only Adapter", u"100", u"1-3",
      [&](MainWindow& window, std::unique_ptr<simulator::DeviceSimulator>& /*device*/) {
        ASSERT_TRUE(WaitForDevices(window, 1));
        EXPECT_FALSE(window.polling().polling());
        EXPECT_EQ(window.toolbar().ButtonState(kCommandSaveValues) & ui::kButtonEnabled, 0);
        window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
        ASSERT_TRUE(WaitForRows(window, 3));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ItemText(window, kIdStatusText).empty(); }, 5000));
        // The status line names the first failed row and why it failed.
        EXPECT_EQ(
            ItemText(window, kIdStatusText),
            "Reads: 2 / 1 - Writes: 0 / 0  - Can't read register values... - 0x64 / 1 / 2: CIP status 0x14 "
            "Attribute not supported");
        EXPECT_EQ(Cell(window, 1, kHexColumn), "");  // the failed row shows its name only
        EXPECT_EQ(Cell(window, 1, kNameColumn), "0x64 / 1 / 2");
        EXPECT_TRUE(window.GetItem(kIdStatusErrorIcon)->isVisible());
        SaveScreenshot(window, "main_window_read_once");
      });
}

TEST_F(MainWindowTest, StatusLineSaysWhenTheRequestWasCut) {
  RunOnDevice(
      "127.0.0.8", "Gone Adapter", u"100", u"1-20000",
      [&](MainWindow& window, std::unique_ptr<simulator::DeviceSimulator>& device) {
        ASSERT_TRUE(WaitForDevices(window, 1));
        // With the device gone every read fails at once, so the cycle of 10 000 entries is short.
        device.reset();
        window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
        // While the cycle runs the status line shows its progress; then what it found.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return ItemText(window, kIdStatusText).find("Can't") != std::string::npos; }, 60000));
        EXPECT_EQ(
            ItemText(window, kIdStatusText),
            "Reads: 0 / 10000 - Writes: 0 / 0  - Can't read register values... - 0x64 / 1 / 1: The device "
            "refused the connection - only the first 10000 "
            "addresses are "
            "read");
      });
}

TEST_F(MainWindowTest, EditingAHexCellWritesAndAnAliasIsKept) {
  RunOnDevice("127.0.0.5", "Writable Adapter", u"100", u"1",
              [&](MainWindow& window, std::unique_ptr<simulator::DeviceSimulator>& device) {
                ASSERT_TRUE(ReadOnceAndWaitFor(window, "0x1122"));

                // Typing something that is not a number writes nothing, and the status line says why.
                ASSERT_EQ(window.value_list().BeginEdit(0, kDecColumn), 1);
                qobject_cast<QLineEdit*>(window.value_list().editor())->setText(QStringLiteral("abc"));
                window.value_list().EndEdit(true);
                EXPECT_EQ(ItemText(window, kIdStatusText),
                          "Reads: 1 / 0 - Writes: 0 / 0  - Not written: the text is not a number");
                EXPECT_EQ(Cell(window, 0, kDecColumn), "4386");
                // The editor opens again with the typed text; Escape there cancels the edit only.
                ASSERT_TRUE(QTest::qWaitFor([&] { return EditorText(window) == "abc"; }, 5000));
                QTest::keyClick(window.value_list().editor(), Qt::Key_Escape);
                EXPECT_EQ(window.value_list().IsEditing(), 0);
                // An editor opened only to look writes nothing when it closes with its text unchanged.
                ASSERT_EQ(window.value_list().BeginEdit(0, kHexColumn), 1);
                window.value_list().EndEdit(true);
                QTest::qWait(300);
                EXPECT_EQ(device->connectionsAccepted(), 1);  // the one read, no write
                ASSERT_EQ(window.value_list().BeginEdit(0, kHexColumn), 1);
                qobject_cast<QLineEdit*>(window.value_list().editor())->setText(QStringLiteral("0x10"));
                window.value_list().EndEdit(true);
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                      return device->model().attribute(100, 1, 1) == std::vector<std::uint8_t>{0x00, 0x10};
                    },
                    5000));
                // The device has the value before its answer reaches the worker, which then counts it.
                EXPECT_TRUE(QTest::qWaitFor([&] { return window.request().writes_succeeded == 1u; }, 5000));

                ASSERT_EQ(window.value_list().BeginEdit(0, kAliasColumn), 1);
                qobject_cast<QLineEdit*>(window.value_list().editor())->setText(QStringLiteral("Setpoint"));
                window.value_list().EndEdit(true);
                window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
                ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(window, 0, kHexColumn) == "0x0010"; }, 5000));
                EXPECT_EQ(Cell(window, 0, kAliasColumn), "Setpoint");
              });
  const std::string aliases = testing::TempFolder::ReadFile(folder_ / "Quillmar.xml");
  EXPECT_NE(aliases.find("Setpoint"), std::string::npos) << aliases;
}

TEST_F(MainWindowTest, TagFormRowsAndSavedValues) {
  auto device = StartDevice("127.0.0.6", "Tag Adapter");
  {
    SettingsStore store;
    ASSERT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey), 1);
    store.WriteNumber(u"Flags", 0);  // tag form, no automatic polling
    store.WriteString(u"Tag", u"Speed");
    store.WriteString(u"Count", u"3");
  }
  MainWindowOptions options = Options();
  const auto saved = folder_ / "Values.csv";
  options.file_dialog = [&](QWidget*, const ui::FileDialogRequest& request, WideString* name,
                            int* filter_index) {
    EXPECT_EQ(request.filter, u"CSV Format|*.csv|XML Format|*.xml||");
    EXPECT_EQ(request.title, u"Please select file to save current values");
    // A save dialog with the default flags and no initial folder.
    EXPECT_EQ(request.flags, kFileDialogSave);
    EXPECT_EQ(std::get<int>(request.initial_folder), static_cast<int>(kInitialFolderNone));
    EXPECT_EQ(request.default_extension, u"csv");
    EXPECT_EQ(name->view(), u"Values");
    EXPECT_EQ(*filter_index, 1);
    *name = WideString(Wide(saved.string()));
    return 1;
  };
  MainWindow window(std::move(options));
  RunWindow(window, [&] {
    ASSERT_TRUE(WaitForDevices(window, 1));
    EXPECT_TRUE(window.GetItem(kIdTag)->isEnabled());
    EXPECT_FALSE(window.GetItem(kIdClass)->isEnabled());
    window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
    ASSERT_TRUE(WaitForRows(window, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Cell(window, 0, kHexColumn).empty(); }, 5000));
    EXPECT_EQ(Cell(window, 0, kNameColumn), "Speed");
    EXPECT_EQ(Cell(window, 0, kDecColumn), "1, 2, 3");
    window.DoCommand(kCommandSaveValues, ui::kNotifyClicked);
  });
  const std::string csv = testing::TempFolder::ReadFile(saved);
  EXPECT_EQ(csv.substr(0, 22), "Name;Hex;Float;Alias\r\n");
  EXPECT_NE(csv.find("Speed;0x00000001, 0x00000002, 0x00000003;"), std::string::npos) << csv;
}

TEST_F(MainWindowTest, OptionsDialogListsLoopbackAndOkTakesTheChoice) {
  MainWindow window(Options());
  RunWindow(window, [&] {
    window.OpenOptions([&](OptionsDialog& dialog) {
      QTimer::singleShot(0, [&] {
        // The box shows the address the program searches, and offers the limited broadcast.
        WideString selected;
        int selected_index = -1;
        ASSERT_TRUE(dialog.interface_box().GetSelection(&selected_index, &selected, nullptr));
        EXPECT_EQ(Narrow(selected), "127.255.255.255 - lo");
        bool all_interfaces = false;
        for (int i = 0; i < dialog.interface_box().Count(); ++i) {
          all_interfaces |=
              dialog.interface_box().ItemText(i) == QStringLiteral("255.255.255.255 (all interfaces)");
        }
        EXPECT_TRUE(all_interfaces);
        EXPECT_EQ(dialog.window()->windowTitle().toStdString(), "Options");
        bool found = false;
        for (int i = 0; i < dialog.interface_box().Count(); ++i) {
          if (dialog.interface_box().ItemText(i) == QStringLiteral("127.255.255.255 - lo")) {
            found = true;
            dialog.interface_box().Select(i);
          }
        }
        EXPECT_TRUE(found);
        dialog.SetItemText(kIdRefreshRate, u"250");
        dialog.CheckItem(kIdStartPolling, 0);
        EXPECT_FALSE(dialog.IsItemChecked(kIdEPathCipOrder));
        dialog.CheckItem(kIdEPathCipOrder, 1);
        EXPECT_EQ(dialog.IsItemChecked(kIdKeepConnection), 0);
        dialog.CheckItem(kIdKeepConnection, 1);
        EXPECT_EQ(dialog.IsItemChecked(kIdCombineReads), 1);  // on by default
        dialog.CheckItem(kIdCombineReads, 0);
        QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog.GetItem(kIdOptionsOk)), Qt::LeftButton);
      });
    });
    EXPECT_EQ(window.polling().period(), 250u);
    EXPECT_EQ(window.flags() & kFlagStartPolling, 0u);
    EXPECT_TRUE(window.keep_connection());
    EXPECT_FALSE(window.combine_reads());

    // Cancel after changing every control leaves everything as it was.
    window.OpenOptions([&](OptionsDialog& dialog) {
      QTimer::singleShot(0, [&] {
        dialog.SetItemText(kIdRefreshRate, u"abc");
        dialog.CheckItem(kIdStartPolling, 1);
        dialog.CheckItem(kIdCheckUpdates, 0);
        dialog.CheckItem(kIdKeepConnection, 0);
        if (dialog.interface_box().Count() > 1)
          dialog.interface_box().Select(dialog.interface_box().Count() - 1);
        QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog.GetItem(kIdOptionsCancel)), Qt::LeftButton);
      });
    });
    EXPECT_EQ(window.polling().period(), 250u);
    EXPECT_EQ(window.flags() & (kFlagStartPolling | kFlagCheckUpdates), kFlagCheckUpdates);
    EXPECT_TRUE(window.keep_connection());
  });
  SettingsStore store;
  ASSERT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey), 1);
  WideString broadcast;
  store.ReadString(u"BroadcastAddress", broadcast, u"");
  EXPECT_EQ(broadcast, u"127.255.255.255");  // chosen in the dialog, so stored
  EXPECT_EQ(store.ReadNumber(u"Refresh", 0), 250u);
  // Connection reuse is a value of its own; the flags keep only their own bits.
  EXPECT_EQ(store.ReadNumber(u"KeepConnection", 0), 1u);
  EXPECT_EQ(store.ReadNumber(u"CombineReads", 1), 0u);
  EXPECT_EQ(
      store.ReadNumber(u"Flags", 0) & ~std::uint64_t{kFlagEPathForm | kFlagCheckUpdates | kFlagStartPolling},
      0u);
  EXPECT_EQ(store.ReadNumber(u"EPathByteOrder", 0), 1u);
}

// The widest cell text of a column, in the list's font.
int WidestCellText(MainWindow& window, int column) {
  QTreeView* list = window.value_list().list();
  int widest = 0;
  for (int row = 0; row < window.value_list().GetItemCount(); ++row) {
    WideString text;
    window.value_list().GetItemText(&text, column, row);
    widest = std::max(widest, list->fontMetrics().horizontalAdvance(ToQString(text)));
  }
  return widest;
}

TEST_F(MainWindowTest, ColumnsFitTheFirstAnswerAndADividerDoubleClick) {
  auto device = StartDevice("127.0.0.9", "Wide Adapter");
  device->model().setAttribute({100, 1, 4, {0x11, 0x22, 0x33, 0x44}, true});
  StoreSettings(kFlagEPathForm, u"100", u"4");
  MainWindow window(Options());
  RunWindow(window, [&] {
    ASSERT_TRUE(WaitForDevices(window, 1));
    QHeaderView* header = window.value_list().list()->header();
    window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(window, 0, kHexColumn) == "0x11223344"; }, 5000));
    // No stored widths: Name, Hex and Bin now fit what the first answer shows, no wider.
    for (int column : {kNameColumn, kHexColumn, kBinColumn}) {
      const int needed = std::max(WidestCellText(window, column), header->sectionSizeHint(column));
      EXPECT_GE(header->sectionSize(column), WidestCellText(window, column)) << column;
      // Room for the margins and, in the Name column, the status icon.
      EXPECT_LE(header->sectionSize(column), needed + window.value_list().list()->iconSize().width() + 24)
          << column;
    }
    EXPECT_EQ(header->sectionSize(kDecColumn), 100);  // the others keep their defaults
    // A first window shows the start of the Meaning column, or is as wide as the screen allows.
    const int screen_width = window.window()->screen()->availableGeometry().width();
    EXPECT_TRUE(header->sectionViewportPosition(kMeaningColumn) < header->viewport()->width() ||
                window.window()->width() >= screen_width * 95 / 100 - 1)
        << header->sectionViewportPosition(kMeaningColumn) << " " << window.window()->width();

    // The next request's shorter answer: the fitted columns follow it, narrower again.
    const int hex_width = header->sectionSize(kHexColumn);
    window.SetItemText(kIdAttribute, u"1");
    window.DoCommand(kIdAttribute, ui::kNotifyEditChange);
    window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(window, 0, kHexColumn) == "0x1122"; }, 5000));
    QTest::qWait(50);
    EXPECT_LT(header->sectionSize(kHexColumn), hex_width);
    EXPECT_GE(header->sectionSize(kHexColumn), WidestCellText(window, kHexColumn));

    // A double-click on the divider at the right of a column fits that column.
    header->resizeSection(kBinColumn, 30);
    const int divider = header->sectionViewportPosition(kBinColumn) + header->sectionSize(kBinColumn) - 1;
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(divider, header->height() / 2));
    EXPECT_GE(header->sectionSize(kBinColumn), WidestCellText(window, kBinColumn));
    SaveScreenshot(window, "main_window_fitted_columns");
  });

  // Stored widths are the user's: the next start keeps them.
  MainWindow again(Options());
  RunWindow(again, [&] {
    ASSERT_TRUE(WaitForDevices(again, 1));
    QHeaderView* header = again.value_list().list()->header();
    header->resizeSection(kHexColumn, 40);
    again.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(again, 0, kHexColumn) == "0x1122"; }, 5000));  // as left
    QTest::qWait(50);
    EXPECT_EQ(header->sectionSize(kHexColumn), 40);
  });
}

// Every label, button and box text below `top` fits its control; a caption that does not
// fit would be cut off somewhere in another language.
void ExpectTextsFit(QWidget* top, const std::string& where) {
  for (QLabel* label : top->findChildren<QLabel*>()) {
    if (label->text().isEmpty() || !label->isVisible()) continue;
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
        << where << ": label \"" << label->text().toStdString() << "\"";
  }
  for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
    if (button->text().isEmpty() || !button->isVisible() || qobject_cast<QToolButton*>(button)) continue;
    EXPECT_LE(button->sizeHint().width(), button->width())
        << where << ": button \"" << button->text().toStdString() << "\"";
  }
}

TEST_F(MainWindowTest, EveryTextFitsItsControlInEachLanguage) {
  const std::pair<const char*, unsigned> languages[] = {
      {"en", kLanguageEnglishUk}, {"de", kLanguageGerman}, {"el", kLanguageGreek}};
  // A device, so that its information line is shown too.
  auto device = StartDevice("127.0.0.21", "Fitting Adapter");
  for (const auto& [name, language] : languages) {
    MainWindowOptions options = Options();
    options.language = language;
    MainWindow window(std::move(options));
    RunWindow(window, [&] {
      ASSERT_TRUE(WaitForDevices(window, 1));
      // At the window's own size, as on a screen with room for it (the test screen is smaller,
      // and a window shrunk to a screen shows the start of a long line only).
      const QSize own = ui::DialogUnits::Of(window.window()).MapRect(0, 0, 582, 277).size();
      if (window.window()->width() < own.width()) {
        window.window()->resize(own);
        QTest::qWait(50);
      }
      ExpectTextsFit(window.window(), std::string("main window ") + name);
      // The device line has its whole text as its tooltip.
      EXPECT_EQ(window.GetItem(kIdDeviceInfo)->toolTip(),
                qobject_cast<QLabel*>(window.GetItem(kIdDeviceInfo))->text());
      // The trace pane's direction column holds its title and its words.
      window.DoCommand(kCommandTrace, ui::kNotifyClicked);
      QHeaderView* trace_header = window.trace_pane()->list()->header();
      EXPECT_GE(trace_header->sectionSize(1), trace_header->sectionSizeHint(1)) << name;
      window.DoCommand(kCommandTrace, ui::kNotifyClicked);
      SaveScreenshot(window, (std::string("texts_main_window_") + name).c_str());
      window.OpenOptions([&](OptionsDialog& dialog) {
        QTimer::singleShot(0, [&] {
          QDialog* box = dialog.window();
          ExpectTextsFit(box, std::string("options ") + name);
          // Modal, with a close box and no minimise or maximise box.
          EXPECT_TRUE(box->isModal());
          const Qt::WindowFlags flags = box->windowFlags();
          EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
          EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
          EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
          const QString folder = ToQString(testing::LibraryFolder()) + QStringLiteral("../screenshots");
          QDir().mkpath(folder);
          box->grab().save(folder + QStringLiteral("/options_dialog_") + QString::fromLatin1(name) +
                           QStringLiteral(".png"));
          dialog.Close(ui::kIdCancel);
        });
      });
    });
  }
}

// The link at the right of the toolbar strip: the window's font, its ink centred on the toolbar.
TEST_F(MainWindowTest, ToolbarLinkInTheWindowFontCentredOnTheToolbar) {
  MainWindow window(Options());
  RunWindow(window, [&] {
    QWidget* label = window.GetItem(kIdLink);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(window.link().flags() & (ui::kLinkParentFont | ui::kLinkThemedBackground),
              ui::kLinkParentFont | ui::kLinkThemedBackground);
    QFont underlined = window.window()->font();
    underlined.setUnderline(true);
    EXPECT_EQ(window.link().GetTextSize().height(), QFontMetrics(underlined).height());

    const QImage image = window.window()->grab().toImage();
    const QRect area(label->mapTo(window.window(), QPoint(0, 0)), label->size());
    const QColor ink = window.link().CurrentTextColour();
    int top = INT_MAX, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (std::abs(pixel.red() - ink.red()) + std::abs(pixel.green() - ink.green()) +
                std::abs(pixel.blue() - ink.blue()) <
            60) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    }
    ASSERT_GE(bottom, top) << "no link text drawn";
    QWidget* bar = window.toolbar().bar();
    const int bar_middle = bar->mapTo(window.window(), QPoint(0, 0)).y() + bar->height() / 2;
    EXPECT_LE(std::abs((top + bottom) / 2 - bar_middle), 3)
        << "ink " << top << "-" << bottom << ", bar middle " << bar_middle;
  });
}

// Closing never waits for a silent device: the read in flight is ended from the closing side,
// so the window's loop ends long before the read's own time-out, and an impatient second
// close on the way changes nothing.
TEST_F(MainWindowTest, ClosingWhileASilentDeviceIsReadEndsTheReadAtOnce) {
  auto device = StartDevice("127.0.0.7", "Silent Adapter");
  StoreSettings(kFlagEPathForm, u"100", u"1");
  MainWindow window(Options());
  std::chrono::steady_clock::time_point closed;
  int ticks_while_closing = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (++ticks_while_closing == 2) window.Close(0);
  });
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(WaitForDevices(window, 1));
    simulator::Faults silent;
    silent.silent = true;
    device->setFaults(silent);
    window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->connectionsAccepted() >= 1; }, 5000));
    QTest::qWait(300);  // the read now waits for an answer that never comes
    closed = std::chrono::steady_clock::now();
    ticker.start(1);
    window.Close(0);
  });
  window.Run();
  ticker.stop();
  // A read's time-out is several seconds; ending it takes a fraction of one.
  EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(3));
  EXPECT_EQ(window.request().entry_count(), 0u);
}

// Every file below a folder with its bytes, to compare before and after a run.
std::map<std::string, std::string> FilesBelow(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().string()] = testing::TempFolder::ReadFile(entry.path());
  }
  return files;
}

TEST_F(MainWindowTest, DemoRunShowsTheDemoDeviceWithMovingValues) {
  StoreSettings(kFlagEPathForm, u"0x01", u"1");
  const auto files_before = FilesBelow(folder_.path());
  simulator::DemoDevice demo(0);
  ASSERT_EQ(demo.start(), "");
  MainWindowOptions options = Options();
  UseDemoDevice(options, demo.discoveryPort());
  MainWindow window(std::move(options));
  RunWindow(window, [&] {
    ASSERT_TRUE(WaitForDevices(window, 1));
    EXPECT_TRUE(
        window.device_box().ItemText(0).startsWith(QStringLiteral("Quillmar Demo Adapter - 127.0.0.1:")))
        << window.device_box().ItemText(0).toStdString();
    EXPECT_TRUE(window.polling().polling());
    ASSERT_TRUE(WaitForRows(window, 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Cell(window, 1, kDecColumn).empty(); }, 5000));
    const std::string counter = Cell(window, 1, kDecColumn);
    // A small counter: the demo device keeps CIP order and the demo run reads in that order.
    EXPECT_LT(std::stoul(counter), 1000u);
    // Polling goes on by itself and the counter moves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(window, 1, kDecColumn) != counter; }, 5000));
    // An alias typed in a demo run lives only as long as the run.
    ASSERT_EQ(window.value_list().BeginEdit(0, kAliasColumn), 1);
    qobject_cast<QLineEdit*>(window.value_list().editor())->setText(QStringLiteral("Sine"));
    window.value_list().EndEdit(true);
    ASSERT_EQ(Cell(window, 0, kAliasColumn), "Sine");
    SaveScreenshot(window, "main_window_demo");
  });
  demo.stop();
  // A demo run leaves every file of the user as it was: settings, and no alias file either.
  EXPECT_EQ(FilesBelow(folder_.path()), files_before);
  // A demo run leaves the stored settings as they were.
  SettingsStore store;
  ASSERT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey), 1);
  WideString klass;
  store.ReadString(u"Class", klass, u"");
  EXPECT_EQ(klass, u"0x01");
  EXPECT_EQ(store.ReadNumber(u"EPathByteOrder", 7), 7u);  // the run's own byte order is not stored
}

// A real double-click on a value cell opens its editor; on other columns it does not.
TEST_F(MainWindowTest, DoubleClickOnAValueCellStartsEditing) {
  RunOnDevice("127.0.0.10", "Clicked Adapter", u"100", u"1",
              [&](MainWindow& window, std::unique_ptr<simulator::DeviceSimulator>& /*device*/) {
                ASSERT_TRUE(ReadOnceAndWaitFor(window, "0x1122"));
                const auto double_click = [&](int column) {
                  DoubleClickCell(window, 0, column);
                  return window.value_list().IsEditing() != 0 && window.value_list().edit_column() == column;
                };
                for (int column : {kHexColumn, kDecColumn, kFloatColumn, kAliasColumn}) {
                  EXPECT_TRUE(double_click(column)) << column;
                  window.value_list().EndEdit(false);
                }
                for (int column : {kNameColumn, kSizeColumn, kBinColumn, kMaxColumn}) {
                  EXPECT_FALSE(double_click(column)) << column;
                  window.value_list().EndEdit(false);
                }
              });
}

// Assembly data longer than 4 bytes: the Hex cell takes the typed hex dump, blanks and
// dashes ignored; a dump with the wrong number of bytes is refused with a reason.
TEST_F(MainWindowTest, AssemblyDataIsWrittenAsATypedHexDump) {
  simulator::SimulatorConfig config;
  config.identity.productName = "Assembly Adapter";
  config.attributes.push_back({4, 100, 3, std::vector<std::uint8_t>(32, 0), true});
  auto device = testing::StartSimulator(config, "127.0.0.11", port_);
  StoreSettings(kFlagEPathForm, u"4", u"3");
  {
    SettingsStore store;
    ASSERT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey), 1);
    store.WriteString(u"Object", u"100");
  }
  MainWindow window(Options());
  RunWindow(window, [&] {
    ASSERT_TRUE(WaitForDevices(window, 1));
    window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
    ASSERT_TRUE(WaitForRows(window, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(window, 0, kSizeColumn) == "32"; }, 5000));
    const auto type_into_hex = [&](const QString& text) {
      DoubleClickCell(window, 0, kHexColumn);
      auto* edit = qobject_cast<QLineEdit*>(window.value_list().editor());
      ASSERT_NE(edit, nullptr);
      edit->setText(text);
      QTest::keyClick(edit, Qt::Key_Return);
    };

    type_into_hex(QStringLiteral("01 02 03"));
    EXPECT_EQ(ItemText(window, kIdStatusText),
              "Reads: 1 / 0 - Writes: 0 / 0  - Not written: 3 bytes typed, the value holds 32");
    EXPECT_EQ(device->model().attribute(4, 100, 3), std::vector<std::uint8_t>(32, 0));

    // The editor is open again with the three bytes typed; the rest is typed after them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return EditorText(window) == "01 02 03"; }, 5000));
    auto* edit = qobject_cast<QLineEdit*>(window.value_list().editor());
    edit->setText(
        QStringLiteral("10 11 12 13-14 15 16 17-18 19 1A 1B-1C 1D 1E 1F  "
                       "20212223-24252627-28292A2B-2C2D2E2F"));
    QTest::keyClick(edit, Qt::Key_Return);
    std::vector<std::uint8_t> expected;
    for (int i = 0x10; i < 0x30; ++i) expected.push_back(static_cast<std::uint8_t>(i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->model().attribute(4, 100, 3) == expected; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.request().writes_succeeded == 1u; }, 5000));
    window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.request().reads_succeeded == 2u; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ItemText(window, kIdStatusText) == "Reads: 2 / 0 - Writes: 1 / 0 "; }, 5000));
    EXPECT_EQ(
        Cell(window, 0, kHexColumn),
        "10 11 12 13-14 15 16 17-18 19 1A 1B-1C 1D 1E 1F  20 21 22 23-24 25 26 27-28 29 2A 2B-2C 2D 2E 2F");
    window.value_list().SetColumnWidth(kHexColumn, 600);  // the whole dump, for the eye
    SaveScreenshot(window, "main_window_assembly_write");
  });
}

// A failed row says why on its icon and Name cell, in the window's language; a good row's tooltip stays its
// text.
TEST_F(MainWindowTest, FailedRowsSayWhyInTheirTooltip) {
  auto device = StartDevice("127.0.0.12", "Reason Adapter");
  StoreSettings(kFlagEPathForm, u"100,0x99", u"1,9");
  const std::pair<unsigned, std::vector<std::string>> languages[] = {
      {kLanguageEnglishUk,
       {"CIP status 0x14 Attribute not supported", "CIP status 0x05 Path destination unknown"}},
      {kLanguageGerman,
       {"CIP-Status 0x14 Attribute not supported", "CIP-Status 0x05 Path destination unknown"}},
      {kLanguageGreek,
       {"Κατάσταση CIP 0x14 Attribute not supported", "Κατάσταση CIP 0x05 Path destination unknown"}}};
  for (const auto& [language, reasons] : languages) {
    MainWindowOptions options = Options();
    options.language = language;
    MainWindow window(std::move(options));
    RunWindow(window, [&] {
      ASSERT_TRUE(WaitForDevices(window, 1));
      window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
      // 100/1/1 answers; 100/1/9 has no such attribute; class 0x99 does not exist.
      ASSERT_TRUE(WaitForRows(window, 4));
      ASSERT_TRUE(QTest::qWaitFor([&] { return !ItemText(window, kIdStatusText).empty(); }, 5000));
      QAbstractItemModel* model = window.value_list().list()->model();
      const auto tip = [&](int row, int column) {
        return model->data(model->index(row, column), Qt::ToolTipRole).toString().toStdString();
      };
      EXPECT_EQ(tip(0, kNameColumn), Cell(window, 0, kNameColumn));
      EXPECT_EQ(tip(1, kNameColumn), Cell(window, 1, kNameColumn) + "\n" + reasons[0]);
      EXPECT_EQ(tip(2, kNameColumn), Cell(window, 2, kNameColumn) + "\n" + reasons[1]);
      EXPECT_EQ(tip(1, kHexColumn), "");  // the other cells keep their own tooltip: their (empty) text
      if (language != kLanguageEnglishUk) return;
      EXPECT_NE(ItemText(window, kIdStatusText).find("0x64 / 1 / 9: " + reasons[0]), std::string::npos);

      // The tooltip as the view shows it on a hover over the failed row's icon.
      QTreeView* view = window.value_list().list();
      QRect cell;
      ASSERT_EQ(window.value_list().GetSubItemRect(1, kNameColumn, &cell), 1);
      const QPoint at(cell.left() + 8, cell.center().y());
      QHelpEvent hover(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
      QApplication::sendEvent(view->viewport(), &hover);
      QWidget* shown = nullptr;
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
              if (widget->inherits("QTipLabel") && widget->isVisible()) shown = widget;
            }
            return shown != nullptr;
          },
          3000));
      EXPECT_TRUE(qobject_cast<QLabel*>(shown)->text().contains(QString::fromStdString(reasons[0])));
      QPixmap picture = window.window()->grab();
      QPainter painter(&picture);
      painter.drawPixmap(window.window()->mapFromGlobal(shown->pos()), shown->grab());
      painter.end();
      const QString folder = ToQString(testing::LibraryFolder()) + QStringLiteral("../screenshots");
      QDir().mkpath(folder);
      picture.save(folder + QStringLiteral("/main_window_failed_row_tooltip.png"));
    });
  }
}

// The trace pane: hidden at first, shown by its key, listing and decoding the exchange; its state is kept.
TEST_F(MainWindowTest, TracePaneShowsAndDecodesTheExchange) {
  auto device = StartDevice("127.0.0.13", "Trace Adapter");
  StoreSettings(kFlagEPathForm, u"100", u"1,9");
  // Each read in an exchange of its own, so that each service and status has its own packets.
  StoreSingleReads();
  const std::filesystem::path saved = folder_ / "trace.pcapng";
  MainWindowOptions options = Options();
  int dialogs = 0;
  options.file_dialog = [&](QWidget*, const ui::FileDialogRequest&, WideString* name, int*) {
    ++dialogs;
    *name = Wide(saved.string());
    return 1;
  };
  {
    MainWindow window(std::move(options));
    RunWindow(window, [&] {
      ASSERT_NE(window.trace_pane(), nullptr);
      EXPECT_TRUE(window.trace_pane()->isHidden());
      ASSERT_TRUE(WaitForDevices(window, 1));
      const int table_height = window.GetItem(kIdValueTable)->height();
      const int window_height = window.window()->height();
      QTest::keyClick(window.window(), Qt::Key_F8);
      ASSERT_FALSE(window.trace_pane()->isHidden());
      EXPECT_EQ(dialogs, 0) << "showing the pane opened a file dialog";
      // The window grew where the screen had room, or the table gave up the pane's height.
      EXPECT_TRUE(window.window()->height() > window_height ||
                  window.GetItem(kIdValueTable)->height() < table_height);
      // Table and pane share a splitter at the default size, each with room to use, and both
      // grow with the window.
      auto* splitter = qobject_cast<QSplitter*>(window.trace_pane()->parentWidget());
      ASSERT_NE(splitter, nullptr);
      EXPECT_EQ(splitter->indexOf(window.GetItem(kIdValueTable)), 0);
      EXPECT_GE(window.GetItem(kIdValueTable)->height(), 80);
      EXPECT_GE(window.trace_pane()->height(), 80);
      const int pane_height = window.trace_pane()->height();
      window.window()->resize(window.window()->width(), window.window()->height() + 200);
      ASSERT_TRUE(QTest::qWaitFor([&] { return window.trace_pane()->height() > pane_height + 50; }, 2000))
          << window.trace_pane()->height();
      EXPECT_EQ(window.toolbar().ButtonState(kCommandTrace) & ui::kButtonChecked, ui::kButtonChecked);
      window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
      ASSERT_TRUE(WaitForRows(window, 2));
      QTreeWidget* list = window.trace_pane()->list();
      // The search's packets, then two reads: RegisterSession, SendRRData (each with its answer)
      // and UnRegisterSession.
      const auto count = [&](const char* command) {
        int n = 0;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
          n += list->topLevelItem(i)->text(3) == command ? 1 : 0;
        return n;
      };
      ASSERT_TRUE(QTest::qWaitFor([&] { return count("UnRegisterSession") == 2; }, 5000));
      EXPECT_EQ(count("SendRRData"), 4);
      EXPECT_EQ(count("RegisterSession"), 4);
      EXPECT_GE(count("ListIdentity"), 2);
      QTreeWidgetItem* answer = nullptr;
      for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (item->text(5).startsWith("0x14")) answer = item;
      }
      ASSERT_NE(answer, nullptr);
      EXPECT_EQ(answer->text(3), "SendRRData");
      EXPECT_EQ(answer->text(4), "0x0E Get Attribute Single (reply)");
      EXPECT_EQ(answer->text(5), "0x14 Attribute not supported");
      list->setCurrentItem(answer);
      const QString details = window.trace_pane()->details()->toPlainText();
      EXPECT_TRUE(details.contains("Encapsulation command: 0x006F SendRRData")) << details.toStdString();
      EXPECT_TRUE(details.contains("CIP general status: 0x14 Attribute not supported"))
          << details.toStdString();
      EXPECT_TRUE(details.contains("0000  6F 00")) << details.toStdString();
      window.trace_pane()->CopySelectedAsHex();
      EXPECT_TRUE(QApplication::clipboard()->text().startsWith("6F 00 "))
          << QApplication::clipboard()->text().toStdString();
      EXPECT_TRUE(window.trace_pane()->SaveAsPcapng());
      EXPECT_GT(std::filesystem::file_size(saved), 48u + 10u * 32u);
      SaveScreenshot(window, "main_window_trace_pane");
    });
  }
  // Shown at the next start, as it was left.
  MainWindow again(Options());
  RunWindow(again, [&] { EXPECT_FALSE(again.trace_pane()->isHidden()); });
}

// A value that does not fit the row is refused, nothing is written, and the refusal stays
// through refreshes until the user acts; Escape anywhere but in an editor leaves the window open.
TEST_F(MainWindowTest, ARefusedValueStaysUntilTheUserActsAndEscapeNeverCloses) {
  RunOnDevice(
      "127.0.0.12", "Range Adapter", u"100", u"1",
      [&](MainWindow& window, std::unique_ptr<simulator::DeviceSimulator>& device) {
        ASSERT_TRUE(ReadOnceAndWaitFor(window, "0x1122"));
        const std::string refused =
            "Reads: 1 / 0 - Writes: 0 / 0  - Not written: the value does not fit in 2 bytes";
        struct Case {
          int column;
          const char* typed;
        };
        for (const Case& c :
             {Case{kDecColumn, "70000"}, Case{kHexColumn, "0x12345"}, Case{kDecColumn, "-32769"}}) {
          SCOPED_TRACE(c.typed);
          DoubleClickCell(window, 0, c.column);
          auto* edit = qobject_cast<QLineEdit*>(window.value_list().editor());
          ASSERT_NE(edit, nullptr);
          edit->setText(QString::fromLatin1(c.typed));
          QTest::keyClick(edit, Qt::Key_Return);
          EXPECT_EQ(ItemText(window, kIdStatusText), refused);
          ASSERT_TRUE(QTest::qWaitFor([&] { return EditorText(window) == c.typed; }, 5000));
          window.value_list().EndEdit(false);  // not a key of the user's: the refusal stays
        }
        QTest::qWait(300);
        EXPECT_EQ(device->model().attribute(100, 1, 1), (std::vector<std::uint8_t>{0x11, 0x22}));
        EXPECT_EQ(window.request().writes_succeeded + window.request().writes_failed, 0u);

        // A refresh keeps the refusal in view.
        window.session().polling().RequestRead();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.request().reads_succeeded == 2u; }, 5000));
        QTest::qWait(100);
        EXPECT_EQ(ItemText(window, kIdStatusText),
                  "Reads: 2 / 0 - Writes: 0 / 0  - Not written: the value does not fit in 2 bytes");
        window.value_list().SetColumnWidth(kHexColumn, 120);
        SaveScreenshot(window, "main_window_refused_value");

        // Escape in a cell editor cancels the edit; at the window, at a field and at the table,
        // while polling, it does nothing: the window stays.
        window.DoCommand(kCommandPolling, ui::kNotifyClicked);
        ASSERT_EQ(window.value_list().BeginEdit(0, kDecColumn), 1);
        QTest::keyClick(window.value_list().editor(), Qt::Key_Escape);
        EXPECT_EQ(window.value_list().IsEditing(), 0);
        QTest::keyClick(window.window(), Qt::Key_Escape);
        QTest::keyClick(window.GetItem(kIdClass), Qt::Key_Escape);
        QTest::keyClick(window.value_list().list(), Qt::Key_Escape);
        QTest::qWait(200);
        EXPECT_TRUE(window.window()->isVisible());
        EXPECT_TRUE(window.polling().polling());
        // Starting polling was the user acting: the refusal has gone.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return ItemText(window, kIdStatusText).find("Not written") == std::string::npos; }, 5000));
      });
}

// A refusal stays through the refreshes of polling until the user's next command, and a
// cell editor that holds polling says so until it closes.
TEST_F(MainWindowTest, ARefusalStaysUntilACommandAndPausedPollingIsSaid) {
  RunOnDevice("127.0.0.18", "Patient Adapter", u"100", u"1",
              [&](MainWindow& window, std::unique_ptr<simulator::DeviceSimulator>& /*device*/) {
                ASSERT_TRUE(ReadOnceAndWaitFor(window, "0x1122"));
                window.DoCommand(kCommandPolling, ui::kNotifyClicked);
                // Between two reads of polling, so that no refresh of this cycle closes the editor.
                ASSERT_TRUE(QTest::qWaitFor([&] { return window.request().reads_succeeded >= 2u; }, 5000));
                QTest::qWait(100);
                DoubleClickCell(window, 0, kDecColumn);
                auto* edit = qobject_cast<QLineEdit*>(window.value_list().editor());
                ASSERT_NE(edit, nullptr);
                const auto status = [&](const char* part) {
                  return ItemText(window, kIdStatusText).find(part) != std::string::npos;
                };
                // The next tick finds the editor open and holds the read.
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return status("Polling paused while a cell is edited"); }, 3000))
                    << ItemText(window, kIdStatusText);
                edit->setText(QStringLiteral("70000"));
                QTest::keyClick(edit, Qt::Key_Return);
                ASSERT_TRUE(status("Not written"));
                ASSERT_TRUE(QTest::qWaitFor([&] { return window.value_list().editor() != nullptr; }, 5000));
                window.value_list().EndEdit(false);
                EXPECT_FALSE(status("Polling paused")) << ItemText(window, kIdStatusText);
                const std::uint32_t reads = window.request().reads_succeeded;
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return window.request().reads_succeeded >= reads + 2; }, 8000));
                EXPECT_TRUE(status("Not written")) << ItemText(window, kIdStatusText);
                window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
                EXPECT_FALSE(status("Not written")) << ItemText(window, kIdStatusText);
              });
}

// A field that gives no number or is read only in part is named in the status line and
// marked; an empty entry list sends nothing.
TEST_F(MainWindowTest, FieldsThatDoNotReadWholeAreNamedAndMarked) {
  RunOnDevice(
      "127.0.0.13", "Field Adapter", u"100", u"1",
      [&](MainWindow& window, std::unique_ptr<simulator::DeviceSimulator>& device) {
        ASSERT_TRUE(ReadOnceAndWaitFor(window, "0x1122"));
        const int connections = device->connectionsAccepted();
        window.SetItemText(kIdClass, u"abc");
        window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
        ASSERT_TRUE(WaitForRows(window, 0));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return ItemText(window, kIdStatusText).find("Class") != std::string::npos; }, 5000));
        EXPECT_EQ(ItemText(window, kIdStatusText),
                  "Reads: 0 / 0 - Writes: 0 / 0  - Class: \"abc\" is not a number, nothing is read");
        EXPECT_FALSE(window.GetItem(kIdClass)->styleSheet().isEmpty());
        EXPECT_EQ(device->connectionsAccepted(), connections);  // nothing was sent

        window.SetItemText(kIdClass, u"100");
        window.SetItemText(kIdAttribute, u"1,x,3");
        window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
        ASSERT_TRUE(WaitForRows(window, 1));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
              return ItemText(window, kIdStatusText) ==
                     "Reads: 1 / 0 - Writes: 0 / 0  - Attribute: \"x,3\" is not read";
            },
            5000))
            << ItemText(window, kIdStatusText);
        EXPECT_TRUE(window.GetItem(kIdClass)->styleSheet().isEmpty());
        EXPECT_FALSE(window.GetItem(kIdAttribute)->styleSheet().isEmpty());
        EXPECT_EQ(window.GetItem(kIdAttribute)->toolTip().toStdString(), "Attribute: \"x,3\" is not read");
        SaveScreenshot(window, "main_window_marked_field");

        window.SetItemText(kIdAttribute, u"1");
        window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return ItemText(window, kIdStatusText) == "Reads: 1 / 0 - Writes: 0 / 0 "; }, 5000))
            << ItemText(window, kIdStatusText);
        EXPECT_TRUE(window.GetItem(kIdAttribute)->styleSheet().isEmpty());
      });
}

// A search that finds nothing says where it looked and what to try.
TEST_F(MainWindowTest, AFailedSearchSaysWhereItLooked) {
  MainWindowOptions options = Options();
  options.interfaces = [] {
    SystemInterface lo;
    lo.name = "lo";
    lo.index = 1;
    lo.addresses.push_back({0x7F000001, 0xFF000000});
    return std::vector<SystemInterface>{lo};
  };
  MainWindow window(options);
  RunWindow(window, [&] {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ItemText(window, kIdStatusText).empty(); }, 10000));
    EXPECT_EQ(
        ItemText(window, kIdStatusText),
        "Reads: 0 / 0 - Writes: 0 / 0  - No device answered on 127.255.255.255 (lo): check the broadcast "
        "address in Options");
    EXPECT_EQ(window.device_box().ItemText(0).toStdString(), "No device found");
  });
}

// More devices answered than the discovery text holds: the ones that fit are listed and the
// status line says how many more there were.
// With no device found, Read Once and F5 stay usable; a read then says that there is no device.
TEST_F(MainWindowTest, ReadOnceWithoutADeviceSaysThatThereIsNone) {
  StoreSettings(kFlagEPathForm, u"100", u"1");
  MainWindow window(Options());
  RunWindow(window, [&] {
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.device_box().ItemText(0) == "No device found"; }, 10000));
    EXPECT_NE(window.toolbar().ButtonState(kCommandReadOnce) & ui::kButtonEnabled, 0);
    window.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    QTest::keyClick(window.window(), Qt::Key_F5);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return ItemText(window, kIdStatusText).find("No device selected: nothing was read") !=
                 std::string::npos;
        },
        5000))
        << ItemText(window, kIdStatusText);
  });
}

TEST_F(MainWindowTest, ASearchWithDevicesLeftOutSaysHowMany) {
  simulator::SimulatorConfig config;
  config.identity.productName = std::string(255, 'P');
  config.identitiesPerSearch = 8000;  // enough to overflow even when a slow receiver drops many
  auto plant = testing::StartSimulator(config, "127.0.0.15", port_);
  MainWindow window(Options());
  RunWindow(window, [&] {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.device_box().Count() > 1 && window.device_box().combo()->isEnabled(); }, 20000));
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral(" - (\\d+) more devices answered and were left out$"))
            .match(QString::fromStdString(ItemText(window, kIdStatusText)));
    ASSERT_TRUE(said.hasMatch()) << ItemText(window, kIdStatusText);
    EXPECT_GT(window.device_box().Count(), 1000);
    EXPECT_LE(window.device_box().Count() + said.captured(1).toInt(), 8000);
    SaveScreenshot(window, "main_window_devices_left_out");
  });
}

// F5 reads once, Ctrl+C copies the selected row with the column titles, and the row menu
// copies a value and resets the extremes.
TEST_F(MainWindowTest, KeysAndTheRowMenu) {
  RunOnDevice("127.0.0.14", "Key Adapter", u"100", u"1,3",
              [&](MainWindow& window, std::unique_ptr<simulator::DeviceSimulator>& /*device*/) {
                ASSERT_TRUE(WaitForDevices(window, 1));
                window.window()->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
                QTest::keyClick(window.value_list().list(), Qt::Key_F5);
                ASSERT_TRUE(WaitForRows(window, 2));
                ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(window, 1, kHexColumn) == "0x3344"; }, 5000));

                window.value_list().SelectItem(1, true);
                QApplication::clipboard()->clear();
                QTest::keyClick(window.value_list().list(), Qt::Key_C, Qt::ControlModifier);
                const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
                ASSERT_EQ(lines.size(), 2) << QApplication::clipboard()->text().toStdString();
                EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Name\tSize\tValue Hex\tValue Dec")))
                    << lines[0].toStdString();
                EXPECT_TRUE(lines[1].startsWith(QStringLiteral("0x64 / 1 / 3\t2\t0x3344\t13124\t")))
                    << lines[1].toStdString();

                // Many rows: Shift+Down from the first, Ctrl+A; the copy has the shown columns only.
                const auto selected = [&] {
                  return window.value_list().list()->selectionModel()->selectedRows().size();
                };
                window.value_list().SelectItem(1, false);
                window.value_list().list()->setCurrentIndex(window.value_list().list()->model()->index(0, 0));
                QTest::keyClick(window.value_list().list(), Qt::Key_Down, Qt::ShiftModifier);
                EXPECT_EQ(selected(), 2);
                window.value_list().list()->setCurrentIndex(window.value_list().list()->model()->index(0, 0));
                EXPECT_EQ(selected(), 1);
                QTest::keyClick(window.value_list().list(), Qt::Key_A, Qt::ControlModifier);
                EXPECT_EQ(selected(), 2);
                window.value_list().list()->setColumnHidden(kBinColumn, true);
                QTest::keyClick(window.value_list().list(), Qt::Key_C, Qt::ControlModifier);
                const QStringList all = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
                ASSERT_EQ(all.size(), 3) << QApplication::clipboard()->text().toStdString();
                EXPECT_FALSE(all[0].contains(QStringLiteral("Value Bin"))) << all[0].toStdString();
                EXPECT_EQ(all[0].split('\t').size(), all[2].split('\t').size());
                EXPECT_TRUE(all[1].startsWith(QStringLiteral("0x64 / 1 / 1\t2\t0x1122\t")))
                    << all[1].toStdString();
                EXPECT_TRUE(all[2].startsWith(QStringLiteral("0x64 / 1 / 3\t2\t0x3344\t")))
                    << all[2].toStdString();
                window.value_list().list()->setColumnHidden(kBinColumn, false);

                // A right click on the Hex cell of the first row; the menu's Copy value takes that cell.
                QRect cell;
                ASSERT_EQ(window.value_list().GetSubItemRect(0, kHexColumn, &cell), 1);
                QWidget* viewport = window.value_list().list()->viewport();
                QStringList items;
                QTimer::singleShot(200, [&] {
                  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                  ASSERT_NE(menu, nullptr);
                  for (QAction* action : menu->actions()) {
                    if (!action->isSeparator()) items << action->text();
                  }
                  menu->grab().save(ToQString(testing::LibraryFolder()) +
                                    QStringLiteral("../screenshots/row_menu.png"));
                  menu->setActiveAction(menu->actions().first());
                  QTest::keyClick(menu, Qt::Key_Return);
                });
                QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(),
                                        viewport->mapToGlobal(cell.center()));
                QApplication::sendEvent(viewport, &event);
                EXPECT_EQ(items, (QStringList{"Copy value", "Copy row", "Reset Min/Max", "Edit alias"}));
                EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "0x1122");
              });
}

// The keys and row-menu actions that act on the table: F2 edits the selected row's Dec cell,
// Ctrl+S asks where to save, Reset Min/Max starts the extremes again from the newest value,
// and Edit alias opens the row's alias cell.
TEST_F(MainWindowTest, EditSaveResetMinMaxAndEditAliasFromKeysAndTheRowMenu) {
  auto device = StartDevice("127.0.0.16", "Menu Adapter");
  StoreSettings(kFlagEPathForm, u"100", u"1");
  int save_dialogs = 0;
  MainWindowOptions options = Options();
  options.file_dialog = [&](QWidget*, const ui::FileDialogRequest&, WideString*, int*) {
    ++save_dialogs;
    return 0;
  };
  MainWindow window(options);
  // Right-clicks the row's Hex cell and picks `text` from the menu that opens.
  const auto choose_from_row_menu = [&](int row, const QString& text) {
    QRect cell;
    ASSERT_EQ(window.value_list().GetSubItemRect(row, kHexColumn, &cell), 1);
    QWidget* viewport = window.value_list().list()->viewport();
    bool found = false;
    QTimer::singleShot(200, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      for (QAction* action : menu->actions()) {
        if (action->text() != text) continue;
        found = true;
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
        return;
      }
      menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(), viewport->mapToGlobal(cell.center()));
    QApplication::sendEvent(viewport, &event);
    EXPECT_TRUE(found) << text.toStdString();
  };
  RunWindow(window, [&] {
    ASSERT_TRUE(WaitForDevices(window, 1));
    window.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    QTreeView* list = window.value_list().list();
    QTest::keyClick(list, Qt::Key_F5);
    ASSERT_TRUE(WaitForRows(window, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(window, 0, kHexColumn) == "0x1122"; }, 5000));
    const std::string first_dec = Cell(window, 0, kDecColumn);
    device->model().setAttribute({100, 1, 1, {0x10, 0x00}, true});
    QTest::keyClick(list, Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(window, 0, kDecColumn) != first_dec; }, 5000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Cell(window, 0, kMinColumn) != Cell(window, 0, kMaxColumn); }, 5000));

    choose_from_row_menu(0, QStringLiteral("Reset Min/Max"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Cell(window, 0, kMinColumn) == Cell(window, 0, kMaxColumn); }, 5000))
        << Cell(window, 0, kMinColumn) << " / " << Cell(window, 0, kMaxColumn);

    window.value_list().SelectItem(0, true);
    QTest::keyClick(list, Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.value_list().editor() != nullptr; }, 2000));
    EXPECT_EQ(EditorText(window), Cell(window, 0, kDecColumn));
    QTest::keyClick(window.value_list().editor(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.value_list().editor() == nullptr; }, 2000));

    // Saving is offered once polling has run and stopped, as the toolbar button is.
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(save_dialogs, 0);
    window.DoCommand(kCommandPolling, ui::kNotifyClicked);
    // While polling the key says why it does not save.
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(save_dialogs, 0);
    EXPECT_NE(ItemText(window, kIdStatusText).find("Stop polling to save the values"), std::string::npos)
        << ItemText(window, kIdStatusText);
    window.DoCommand(kCommandPolling, ui::kNotifyClicked);
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(save_dialogs, 1);

    choose_from_row_menu(0, QStringLiteral("Edit alias"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.value_list().editor() != nullptr; }, 2000));
    EXPECT_EQ(EditorText(window), "");  // no alias yet: the alias cell, not a value cell
    QTest::keyClick(window.value_list().editor(), Qt::Key_Escape);
  });
}

// While a cycle waits for a late answer its rows say so once the answer is overdue, and a value
// wider than its column widens the column, unless the user has sized that column.
TEST_F(MainWindowTest, OverdueRowsAreMarkedAndWiderValuesWidenTheirColumns) {
  RunOnDevice("127.0.0.17", "Late Adapter", u"100", u"1",
              [&](MainWindow& window, std::unique_ptr<simulator::DeviceSimulator>& device) {
                ASSERT_TRUE(ReadOnceAndWaitFor(window, "0x1122"));
                QTreeView* list = window.value_list().list();
                list->setColumnWidth(kBinColumn, 40);  // the user's own width
                const int hex_before = list->columnWidth(kHexColumn);
                EXPECT_FALSE(window.value_table().IsOverdue(0));

                device->model().setAttribute(
                    {100, 1, 1, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA}, true});
                simulator::Faults late;
                late.delayMilliseconds = 2500;
                device->setFaults(late);
                window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
                EXPECT_TRUE(QTest::qWaitFor([&] { return window.value_table().IsOverdue(0); }, 2300));
                // The status line names the device waited for and how long; the mark says since when.
                const QRegularExpression waiting(
                    QStringLiteral(" - Waiting for Late Adapter - 127\\.0\\.0\\.17:\\d+ for [12] s$"));
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                      return waiting.match(QString::fromStdString(ItemText(window, kIdStatusText)))
                          .hasMatch();
                    },
                    1500))
                    << ItemText(window, kIdStatusText);
                WideString tip;
                ASSERT_EQ(ValueTable::ToolTip(0, kNameColumn, 0, &tip,
                                              const_cast<ValueTable*>(&window.value_table())),
                          1);
                EXPECT_TRUE(QRegularExpression(
                                QStringLiteral("\\nWaiting for the answer since \\d\\d:\\d\\d:\\d\\d$"))
                                .match(ToQString(tip.view()))
                                .hasMatch())
                    << Narrow(tip);
                ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(window, 0, kHexColumn) != "0x1122"; }, 8000));
                EXPECT_FALSE(window.value_table().IsOverdue(0));
                EXPECT_EQ(ItemText(window, kIdStatusText).find("Waiting for"), std::string::npos);
                EXPECT_GT(list->columnWidth(kHexColumn), hex_before);
                EXPECT_EQ(list->columnWidth(kBinColumn), 40);
              });
}

// A long read cycle shows how far it has come.
TEST_F(MainWindowTest, ALongReadShowsItsProgress) {
  auto device = StartDevice("127.0.0.15", "Slow Cycle Adapter");
  StoreSettings(kFlagEPathForm, u"100", u"1-40");
  // One request per address: forty slow answers make a cycle long enough to show progress.
  StoreSingleReads();
  MainWindow window(Options());
  RunWindow(window, [&] {
    ASSERT_TRUE(WaitForDevices(window, 1));
    simulator::Faults slow;
    slow.delayMilliseconds = 60;
    device->setFaults(slow);
    window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ItemText(window, kIdStatusText).find(" of 40") != std::string::npos; }, 10000))
        << ItemText(window, kIdStatusText);
    EXPECT_NE(ItemText(window, kIdStatusText).find("Reading "), std::string::npos);
    EXPECT_EQ(window.value_list().list()->viewport()->cursor().shape(), Qt::BusyCursor);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.request().reads_succeeded + window.request().reads_failed == 40u; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ItemText(window, kIdStatusText).find("Reading") == std::string::npos; }, 5000));
    EXPECT_NE(window.value_list().list()->viewport()->cursor().shape(), Qt::BusyCursor);
  });
}

}  // namespace
}  // namespace quillmar
