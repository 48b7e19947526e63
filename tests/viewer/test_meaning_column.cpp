// The Meaning column in the real main window on the offscreen platform: the demo device named
// by its built-in EDS file, standard attributes decoded, an imported EDS file, and a column
// layout stored before the column existed.
#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>

#include "app/demo_run.h"
#include "core/main_settings.h"
#include "core/value_column.h"
#include "storage/settings_store.h"
#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"
#include "tests/viewer/window_test_support.h"
#include "text/qt_text.h"
#include "text/text_encoding.h"
#include "tools/simulator/demo_device.h"
#include "ui/list_view_layout.h"
#include "viewer/main_window.h"
#include "viewer/main_window_layout.h"

namespace quillmar {
namespace {

const std::filesystem::path kSampleEds =
    std::filesystem::path(QUILLMAR_SOURCE_DIR) / "tests/core/eds/sample_drive.eds";

class MeaningColumnWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      const char* previous = std::getenv(name);
      saved_[name] = previous ? std::optional<std::string>(previous) : std::nullopt;
    }
    ::setenv("XDG_CONFIG_HOME", (folder_.path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder_.path() / "data").c_str(), 1);
    port_ = testing::FreeUdpPort();
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

  void StoreRequest(const std::u16string& klass, const std::u16string& attribute,
                    const std::vector<std::uint8_t>& data_view = {}) {
    SettingsStore store;
    ASSERT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey), 1);
    store.WriteNumber(u"Flags", kFlagEPathForm | kFlagStartPolling);
    store.WriteString(u"Class", klass);
    store.WriteString(u"Attribute", attribute);
    if (!data_view.empty()) store.WriteBinary(u"DataView", data_view.data(), data_view.size());
    store.Close();
  }

  MainWindowOptions Options() { return testing::WindowOptions(port_, folder_.path()); }

  void RunWindow(MainWindow& window, const std::function<void()>& steps) {
    testing::RunWindowThenClose(window, steps);
  }

  std::string Cell(MainWindow& window, int row, int column) {
    WideString text;
    window.value_list().GetItemText(&text, column, row);
    return text.ToUtf8Bytes();
  }

  bool WaitForCell(MainWindow& window, int row, int column, const std::string& text) {
    return QTest::qWaitFor([&] { return Cell(window, row, column) == text; }, 10000);
  }

  void SaveScreenshot(MainWindow& window, const char* name) {
    const QString shots = ToQString(testing::LibraryFolder()) + QStringLiteral("../screenshots");
    QDir().mkpath(shots);
    window.window()->grab().save(shots + QStringLiteral("/") + QString::fromLatin1(name) +
                                 QStringLiteral(".png"));
  }

  testing::TempFolder folder_;
  std::map<std::string, std::optional<std::string>> saved_;
  std::uint16_t port_ = 0;
};

TEST_F(MeaningColumnWindowTest, TheDemoShowsMeaningsFromItsFirstAnswer) {
  simulator::DemoDevice demo(0);
  ASSERT_EQ(demo.start(), "");
  MainWindowOptions options = Options();
  UseDemoDevice(options, demo.discoveryPort());
  MainWindow window(std::move(options));
  RunWindow(window, [&] {
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.value_list().GetItemCount() == 4; }, 10000));
    ASSERT_TRUE(WaitForCell(window, 3, kMeaningColumn, "Operating Mode: Stopped"));
    const std::string voltage = Cell(window, 0, kMeaningColumn);
    EXPECT_EQ(voltage.rfind("Line Voltage: ", 0), 0u) << voltage;
    EXPECT_EQ(voltage.substr(voltage.size() - 2), " V") << voltage;
    EXPECT_EQ(Cell(window, 1, kMeaningColumn).rfind("Cycle Counter: ", 0), 0u);
    EXPECT_EQ(Cell(window, 2, kMeaningColumn).rfind("Temperature: ", 0), 0u);
    // The header names the column, after the Alias column.
    EXPECT_EQ(window.value_list().list()->model()->headerData(kMeaningColumn, Qt::Horizontal).toString(),
              QStringLiteral("Meaning"));
    // The graph and the extremes follow the number the Dec column shows, not the scaled one of
    // the Meaning column (around 100 V): the raw answer is ten times that and more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Cell(window, 0, kMaxColumn).empty(); }, 5000));
    const double maximum = std::stod(Cell(window, 0, kMaxColumn));
    EXPECT_GE(maximum, std::stod(Cell(window, 0, kDecColumn)));
    EXPECT_GT(maximum, 180.0);
    // Wide enough to show every column, for a look by eye.
    window.window()->resize(1600, 420);
    QTest::qWait(300);
    SaveScreenshot(window, "main_window_meaning");
  });
  demo.stop();
}

TEST_F(MeaningColumnWindowTest, StandardAttributesAndAnImportedEdsFile) {
  simulator::SimulatorConfig config;
  config.identity.vendorId = 0x123;
  config.identity.productCode = 77;
  config.identity.revisionMajor = 3;
  config.identity.revisionMinor = 14;
  config.identity.productName = "Sample Drive";
  config.attributes.push_back({0x93, 1, 9, {0xFA, 0x00}, true});
  config.attributes.push_back({0x04, 100, 3, {0x01, 0x85, 0xFF, 0xFA, 0x00}, true});
  auto device = testing::StartSimulator(config, "127.0.0.2", port_);
  StoreRequest(u"1", u"1-7");
  MainWindowOptions options = Options();
  options.file_dialog = [](QWidget*, const ui::FileDialogRequest&, WideString* path, int*) {
    *path = WideString(DecodeUtf8(kSampleEds.string()));
    return 1;
  };
  MainWindow window(std::move(options));
  RunWindow(window, [&] {
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.value_list().GetItemCount() == 7; }, 10000));
    EXPECT_TRUE(WaitForCell(window, 0, kMeaningColumn, "Vendor ID: 291"));
    EXPECT_TRUE(WaitForCell(window, 3, kMeaningColumn, "Revision: 3.14"));
    EXPECT_TRUE(WaitForCell(window, 6, kMeaningColumn, "Product Name: Sample Drive"));

    // A vendor's object means nothing until its EDS file is imported.
    window.SetItemText(kIdClass, u"0x93");
    window.SetItemText(kIdAttribute, u"9");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.value_list().GetItemCount() == 1; }, 10000));
    ASSERT_TRUE(WaitForCell(window, 0, kHexColumn, "0xFA00"));
    EXPECT_EQ(Cell(window, 0, kMeaningColumn), "");
    window.DoCommand(kCommandImportEds, ui::kNotifyClicked);
    EXPECT_TRUE(WaitForCell(window, 0, kMeaningColumn, "Accel Time 1: 2.50 s"));
    WideString status;
    window.GetItemText(kIdStatusText, &status);
    EXPECT_EQ(status.ToUtf8Bytes(), "Reads: 1 / 0 - Writes: 0 / 0  - EDS file imported: sample_drive.eds");
    // The next cycles leave the result in view; the user's next command takes it.
    const std::uint32_t reads = window.request().reads_succeeded;
    window.session().polling().RequestRead();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.request().reads_succeeded > reads; }, 5000));
    QTest::qWait(100);
    window.GetItemText(kIdStatusText, &status);
    EXPECT_NE(status.ToUtf8Bytes().find("EDS file imported: sample_drive.eds"), std::string::npos);
    window.DoCommand(kCommandReadOnce, ui::kNotifyClicked);
    window.GetItemText(kIdStatusText, &status);
    EXPECT_EQ(status.ToUtf8Bytes().find("EDS file imported"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(folder_.path() / "data/Brevanta/Quillmar/EDS/sample_drive.eds"));

    // An assembly splits into its members, one line each in the cell's tooltip.
    window.SetItemText(kIdClass, u"4");
    window.SetItemText(kIdInstance, u"100");
    window.SetItemText(kIdAttribute, u"3");
    ASSERT_TRUE(WaitForCell(window, 0, kMeaningColumn,
                            "Drive Status: Running: 1, 0, Output Current: -12.3 A, Accel Time 1: 2.50 s"));
    const QAbstractItemModel* model = window.value_list().list()->model();
    EXPECT_EQ(model->data(model->index(0, kMeaningColumn), Qt::ToolTipRole).toString().toStdString(),
              "Drive Status: Running: 1, 0, Output Current: -12.3 A, Accel Time 1: 2.50 s\n"
              "Running: 1\n0\nOutput Current: -12.3 A\nAccel Time 1: 2.50 s");
  });
}

TEST_F(MeaningColumnWindowTest, AColumnLayoutStoredBeforeTheColumnKeepsWorking) {
  // Eleven columns, the way the program stored them before: Alias moved to the front and a
  // Name column of its own width.
  ui::ColumnLayout old_layout;
  old_layout.order = {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  old_layout.widths = {321, 100, 100, 100, 100, 200, 100, 100, 100, 100, 90};
  StoreRequest(u"1", u"1", ui::EncodeColumnLayout(old_layout));
  MainWindowOptions options = Options();
  MainWindow window(std::move(options));
  RunWindow(window, [&] {
    const QHeaderView* header = window.value_list().list()->header();
    const double scale = static_cast<double>(header->sectionSize(kNameColumn)) / 321.0;
    EXPECT_GT(scale, 0.5);
    EXPECT_EQ(header->visualIndex(kAliasColumn), 0);
    EXPECT_EQ(header->visualIndex(kMeaningColumn), kValueColumnCount - 1);
    EXPECT_NEAR(header->sectionSize(kMeaningColumn), 250 * scale, 2);
    EXPECT_FALSE(header->isSectionHidden(kMeaningColumn));
  });
  // The next start reads the layout of all twelve columns.
  SettingsStore store;
  ASSERT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey), 1);
  std::vector<std::uint8_t> block(8 * kValueColumnCount);
  ASSERT_EQ(store.ReadBinary(u"DataView", block.data(), block.size()), 1);
  ui::ColumnLayout stored;
  ASSERT_TRUE(ui::DecodeColumnLayout(block, kValueColumnCount, &stored));
  EXPECT_EQ(stored.order.front(), kAliasColumn);
  EXPECT_EQ(stored.order.back(), kMeaningColumn);
}

}  // namespace
}  // namespace quillmar
