// The tag browser on the offscreen platform: a simulated controller's list, the filter, two tags chosen into
// the tag field, and an adapter without a tag list.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "eip/access_library.h"
#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"
#include "tests/viewer/window_test_support.h"
#include "viewer/main_window_layout.h"
#include "viewer/tag_browser_dialog.h"

namespace quillmar {
namespace {

QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& name) {
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i)->text(TagBrowserDialog::kNameColumn) == name) return parent->child(i);
  return nullptr;
}

std::string TagField(MainWindow& window) {
  WideString text;
  window.GetItemText(kIdTag, &text);
  return text.ToUtf8Bytes();
}

TagBrowserDialog* OpenBrowser(MainWindow& window) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.library().devices().Count() == 1; }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.device_box().combo()->isEnabled(); }, 10000));
  window.DoCommand(kCommandTags, ui::kNotifyClicked);
  auto* browser = window.window()->findChild<TagBrowserDialog*>();
  EXPECT_NE(browser, nullptr);
  if (browser) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !browser->loading(); }, 10000));
  }
  return browser;
}

TEST(TagBrowserTest, ListsScopesFiltersAndPutsTwoChosenTagsIntoTheTagField) {
  testing::TempFolder folder;
  const std::uint16_t port = testing::FreeUdpPort();
  simulator::SimulatorConfig config;
  ASSERT_EQ(simulator::applyOptions(
                {"--udt", "Inner=Count:DINT,Ready:BOOL", "--udt", "Pump=Running:BOOL,Speed:REAL,Inner:Inner",
                 "--tag", "Pump1:Pump", "--tag", "EngineSpeed:REAL=1.5", "--tag", "TankLevels:INT[3]=1,2,3",
                 "--program-tag", "Main/Level:DINT=5"},
                config),
            "");
  auto device = testing::StartSimulator(config, testing::NextLoopbackAddress(), port);
  ASSERT_TRUE(device);
  MainWindow window(testing::WindowOptions(port, folder.path()));
  testing::RunWindowThenClose(window, [&] {
    TagBrowserDialog* browser = OpenBrowser(window);
    ASSERT_NE(browser, nullptr);
    QTreeWidget* tree = browser->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* controller = tree->topLevelItem(0);
    QTreeWidgetItem* program = tree->topLevelItem(1);
    EXPECT_EQ(controller->text(0), "Controller tags");
    EXPECT_EQ(program->text(0), "Program Main");
    ASSERT_NE(Child(controller, "TankLevels"), nullptr);
    EXPECT_EQ(Child(controller, "TankLevels")->text(TagBrowserDialog::kTypeColumn), "INT");
    EXPECT_EQ(Child(controller, "TankLevels")->text(TagBrowserDialog::kDimsColumn), "3");
    QTreeWidgetItem* pump = Child(controller, "Pump1");
    ASSERT_NE(pump, nullptr);
    EXPECT_EQ(pump->text(TagBrowserDialog::kTypeColumn), "Pump");
    ASSERT_NE(Child(program, "Level"), nullptr);
    EXPECT_TRUE(browser->state()->text().contains("tags")) << browser->state()->text().toStdString();

    // The structure opens into its members, the nested one into its own.
    pump->setExpanded(true);
    QTreeWidgetItem* inner = Child(pump, "Inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->text(TagBrowserDialog::kTypeColumn), "Inner");
    inner->setExpanded(true);
    ASSERT_NE(Child(inner, "Ready"), nullptr);
    EXPECT_EQ(Child(inner, "Ready")->text(TagBrowserDialog::kTypeColumn), "BOOL");

    browser->filter()->setText("tank");
    EXPECT_TRUE(pump->isHidden());
    EXPECT_FALSE(Child(controller, "TankLevels")->isHidden());
    browser->filter()->clear();
    EXPECT_FALSE(pump->isHidden());

    Child(program, "Level")->setSelected(true);
    Child(inner, "Ready")->setSelected(true);
    ASSERT_TRUE(browser->use()->isEnabled());
    QTest::mouseClick(browser->use(), Qt::LeftButton);
    const std::string field = TagField(window);
    EXPECT_TRUE(field == "Program:Main.Level,Pump1.Inner.Ready" ||
                field == "Pump1.Inner.Ready,Program:Main.Level")
        << field;
    EXPECT_TRUE(static_cast<QRadioButton*>(window.GetItem(kIdTagForm))->isChecked());
  });
}

TEST(TagBrowserTest, AnAdapterSaysItHasNoTagList) {
  testing::TempFolder folder;
  const std::uint16_t port = testing::FreeUdpPort();
  auto device = testing::StartSimulator(simulator::SimulatorConfig{}, testing::NextLoopbackAddress(), port);
  ASSERT_TRUE(device);
  MainWindow window(testing::WindowOptions(port, folder.path()));
  testing::RunWindowThenClose(window, [&] {
    TagBrowserDialog* browser = OpenBrowser(window);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->tree()->topLevelItemCount(), 0);
    EXPECT_EQ(browser->state()->text(), "This device has no tag list: it is an adapter, not a controller");
    EXPECT_FALSE(browser->stop()->isEnabled());
  });
}

}  // namespace
}  // namespace quillmar
