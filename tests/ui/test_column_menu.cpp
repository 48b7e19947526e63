// The header's column menu of the list view and the popup menu's items and palette.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPalette>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "text/qt_text.h"
#include "ui/column_menu.h"
#include "ui/list_view.h"

namespace quillmar::ui {
namespace {

class ColumnMenuTest : public ::testing::Test {
 public:
  void Build(unsigned flags) {
    tree_ = std::make_unique<QTreeView>();
    tree_->resize(600, 200);
    list_ = std::make_unique<ListView>();
    ASSERT_EQ(list_->Attach(tree_.get(), flags), 1);
    for (int c = 0; c < 11; ++c) {
      list_->InsertColumn(FromQString(QStringLiteral("Column %1").arg(c)).view(), c, 60, kColumnLeft);
    }
    tree_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree_.get()));
  }

  void TearDown() override {
    if (QMenu* menu = list_ ? list_->column_menu()->menu() : nullptr) menu->hide();
  }

  // A right click on the header, as the window system reports it.
  void RightClickHeader() {
    QWidget* header = tree_->header()->viewport();
    const QPoint at(10, header->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->mapToGlobal(at));
    QApplication::sendEvent(header, &event);
  }

  QMenu* Menu() const { return list_->column_menu()->menu(); }

  void Choose(int column) {
    QMenu* menu = Menu();
    QAction* action = menu->actions().at(column);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
  }

  std::unique_ptr<QTreeView> tree_;
  std::unique_ptr<ListView> list_;
};

TEST_F(ColumnMenuTest, OneCheckableItemPerColumnUncheckedWhenHidden) {
  Build(kListOwnEditors | kListColumnMenu);
  list_->SetColumnWidth(4, 0);
  RightClickHeader();
  QMenu* menu = Menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 11);
  for (int c = 0; c < 11; ++c) {
    EXPECT_EQ(actions[c]->text(), QStringLiteral("Column %1").arg(c));
    EXPECT_TRUE(actions[c]->isCheckable());
    EXPECT_EQ(actions[c]->isChecked(), c != 4) << c;
  }
}

TEST_F(ColumnMenuTest, ChoosingHidesAColumnAndShowsItAgainAtAStandardWidth) {
  Build(kListOwnEditors | kListColumnMenu);
  ASSERT_EQ(list_->GetColumnWidth(2), 60);
  RightClickHeader();
  Choose(2);
  EXPECT_EQ(list_->GetColumnWidth(2), 0);
  EXPECT_FALSE(Menu()->isVisible());

  RightClickHeader();
  EXPECT_FALSE(Menu()->actions().at(2)->isChecked());
  EXPECT_EQ(Menu()->actions().size(), 11);  // rebuilt, not added to
  Choose(2);
  EXPECT_EQ(list_->GetColumnWidth(2), 100);  // not its old 60
}

TEST_F(ColumnMenuTest, NoMenuUnlessTheListAsksForIt) {
  Build(kListOwnEditors);
  RightClickHeader();
  ASSERT_NE(Menu(), nullptr);
  EXPECT_FALSE(Menu()->isVisible());
  EXPECT_EQ(Menu()->actions().size(), 0);
}

TEST_F(ColumnMenuTest, DarkDesktopGivesTheMenuTheFixedDarkColours) {
  Build(kListOwnEditors | kListColumnMenu);
  const QPalette light = QApplication::palette();
  const QPalette list_palette = tree_->palette();
  QPalette dark = light;
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
  QApplication::setPalette(dark);
  RightClickHeader();
  const MenuPalette colours = list_->column_menu()->palette();
  QApplication::setPalette(light);
  EXPECT_TRUE(colours.dark);
  EXPECT_EQ(colours.background, QColor(0x2C, 0x2C, 0x2C));
  EXPECT_EQ(colours.text, QColor(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(Menu()->palette().color(QPalette::Window), QColor(0x2C, 0x2C, 0x2C));
  EXPECT_EQ(tree_->palette().color(QPalette::Base), list_palette.color(QPalette::Base));
}

TEST(MenuPaletteChoice, FlagsAndAppearance) {
  QPalette light;
  light.setColor(QPalette::Window, Qt::white);
  light.setColor(QPalette::Base, Qt::white);
  light.setColor(QPalette::WindowText, Qt::black);
  light.setColor(QPalette::Highlight, QColor(0, 120, 215));
  QPalette dark = light;
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::WindowText, Qt::white);

  MenuPalette p = ChooseMenuPalette(kMenuFollowDark, light);
  EXPECT_FALSE(p.dark);
  EXPECT_EQ(p.text, QColor(Qt::black));
  EXPECT_EQ(p.highlight_fill, BlendColour(QColor(0, 120, 215), 0.85));
  EXPECT_EQ(p.check_mark, QColor(0x50, 0x50, 0x50));

  p = ChooseMenuPalette(kMenuForceDark, light);
  EXPECT_TRUE(p.dark);
  EXPECT_EQ(p.icon_column, QColor(0x16, 0x16, 0x16));
  EXPECT_EQ(p.disabled_text, QColor(0x7E, 0x7E, 0x7E));

  p = ChooseMenuPalette(kMenuForceLight, dark);
  EXPECT_FALSE(p.dark);
  EXPECT_EQ(p.background, QColor(Qt::white));
  EXPECT_EQ(p.disabled_text, QColor(0x6D, 0x6D, 0x6D));
}

TEST(MenuPaletteChoice, BlendMovesChannelsTowardsWhiteOrBlack) {
  struct Case {
    QColor colour;
    double amount;
    QColor expected;
  };
  const Case cases[] = {
      {QColor(100, 0, 255), 0.5, QColor(177, 127, 255)},
      {QColor(0, 120, 215), -0.4, QColor(0, 66, 199)},
      {QColor(10, 20, 30), 1.5, QColor(10, 20, 30)},  // out of range: unchanged
      {QColor(10, 20, 30), -1.0, QColor(10, 20, 30)},
      {QColor(10, 20, 30), 1.0, QColor(255, 255, 255)},
  };
  for (const Case& c : cases) EXPECT_EQ(BlendColour(c.colour, c.amount), c.expected) << c.amount;
}

TEST(ColumnMenuItems, AddRemoveAndStateByPositionOrCommand) {
  QWidget owner;
  ColumnMenu menu;
  ASSERT_EQ(menu.CreatePopup(&owner, nullptr, nullptr), 1);
  EXPECT_EQ(menu.AddMenuItem(0, 0, u"First", kMenuItemChecked, 1000, 7), 1);
  EXPECT_EQ(menu.AddMenuItem(5, 0, u"Last\tCtrl+L", kMenuItemDisabled | kMenuItemDefault, 1002), 1);
  EXPECT_EQ(menu.AddMenuItem(1002, 1, u"Middle", 0, 1001), 1);  // before the item of command 1002
  ASSERT_EQ(menu.ItemCount(), 3);
  EXPECT_EQ(menu.menu()->actions().at(1)->text(), QStringLiteral("Middle"));
  EXPECT_EQ(menu.GetItemState(1000, 1), kMenuItemChecked);
  EXPECT_EQ(menu.GetItemState(2, 0), kMenuItemDisabled | kMenuItemDefault);
  EXPECT_EQ(menu.GetItemValue(0, 0), 7u);
  EXPECT_EQ(menu.GetItemState(1999, 1), 0xFFFFFFFFu);
  EXPECT_EQ(menu.RemoveMenuItem(1001, 1), 1);
  EXPECT_EQ(menu.RemoveMenuItem(1001, 1), 0);
  EXPECT_EQ(menu.ItemCount(), 2);
  menu.DestroyPopup();
  EXPECT_EQ(menu.AddMenuItem(0, 0, u"After", 0, 1), 0);
}

}  // namespace
}  // namespace quillmar::ui
