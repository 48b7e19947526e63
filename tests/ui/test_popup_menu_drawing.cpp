// The drawn popup menu as it looks: item sizes from the font, icon size and scale factor, and
// the pixels of a rendered column menu that prove its highlight, check marks and columns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTreeView>
#include <cstdlib>
#include <memory>

#include "text/qt_text.h"
#include "ui/column_menu.h"
#include "ui/list_view.h"
#include "ui/menu_item_painter.h"

namespace quillmar::ui {
namespace {

// Checks menu drawing in two stages: a painter on its own, fed fixed light colours and compared by
// arithmetic and by pixels, then a real list whose header is asked for its column menu.
// LightPalette, the drawing helper and the pixel helpers serve the first stage, and the pixel
// helpers return in the second. Measuring has to come before drawing, because the widest text met
// while measuring decides where accelerator texts start. The fixture changes the application-wide
// palette, so it saves the palette first and puts it back afterwards.
MenuPalette LightPalette() {
  QPalette system;
  system.setColor(QPalette::Window, Qt::white);
  system.setColor(QPalette::Base, Qt::white);
  system.setColor(QPalette::Button, QColor(0xF0, 0xF0, 0xF0));
  system.setColor(QPalette::WindowText, Qt::black);
  system.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6D, 0x6D, 0x6D));
  system.setColor(QPalette::Highlight, QColor(0, 120, 215));
  return ChooseMenuPalette(kMenuFollowDark, system);
}

// Compares channel by channel, so a difference of 6 in red, green and blue at once still passes by
// default. Alpha is ignored.
bool Near(const QColor& a, const QColor& b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Both edges of the area are included, matching QRect, whose right() is left + width - 1. The
// match is exact, so glyph edge pixels blended with the background are not counted.
int CountPixels(const QImage& image, const QRect& area, const QColor& colour) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += image.pixelColor(x, y) == colour ? 1 : 0;
  }
  return count;
}

// The leftmost column in `area` whose pixels are not all `background`; -1 when none.
int LeftmostInk(const QImage& image, const QRect& area, const QColor& background) {
  // Going column by column makes the first hit the leftmost one, whatever its row.
  for (int x = area.left(); x <= area.right(); ++x) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      // The wide tolerance of 40 passes over faint antialiased fringes, so only clearly drawn
      // pixels count as ink.
      if (!Near(image.pixelColor(x, y), background, 40)) return x;
    }
  }
  return -1;
}

TEST(MenuItemMeasure, SizesFollowFontIconSizeAndScale) {
  const QFont font = QApplication::font("QMenu");
  const QFontMetrics metrics(font);
  struct Case {
    double scale;
    int icon;
    unsigned flags;
    MenuItemLook item;
    int expected_width;   // beyond the texts' own widths
    int expected_height;  // beyond max(icon, text height)
    int expected_separator_height;
  };
  const Case cases[] = {
      // 5s + 3m + icon; height + 2m.
      {1.0, 16, 0, {.text = QStringLiteral("Value Hex")}, 5 + 6 + 16, 4, 6},
      // A Tab adds 10s before the accelerator text.
      {1.0, 16, 0, {.text = QStringLiteral("Open\tCtrl+O")}, 5 + 6 + 16 + 10, 4, 6},
      // Flag 0x1 adds 8s of height.
      {1.0, 16, kMenuExtraHeight, {.text = QStringLiteral("Name")}, 5 + 6 + 16, 4 + 8, 6},
      // At 144 DPI every spacing grows by half, truncated: 7, 3, 15, 12; the separator is 30 / 3.
      {1.5, 24, kMenuExtraHeight, {.text = QStringLiteral("Alias\tF2")}, 7 + 9 + 24 + 15, 6 + 12, 10},
  };
  for (const Case& c : cases) {
    // The painter remembers the widest text it has measured, so a new one per case keeps the cases
    // independent.
    MenuItemPainter painter;
    painter.Configure(c.scale, c.icon, c.icon, c.flags, LightPalette(), font);
    const QString text = c.item.text;
    // The tab itself belongs to neither part: in "Open\tCtrl+O" it is at index 4, giving "Open"
    // and "Ctrl+O". Without a tab the index is -1 and the whole string is measured once.
    const qsizetype tab = text.indexOf(u'\t');
    const int texts = metrics.horizontalAdvance(tab < 0 ? text : text.left(tab)) +
                      (tab < 0 ? 0 : metrics.horizontalAdvance(text.mid(tab + 1)));
    const QSize size = painter.Measure(c.item);
    EXPECT_NEAR(size.width(), c.expected_width + texts, 2) << text.toStdString();
    // The taller of icon and text sets the row. With a 16 pixel icon and a text height of 14, the
    // first case gives 16 + 4 = 20 and the extra height flag makes it 28.
    EXPECT_EQ(size.height(), std::max(c.icon, metrics.height()) + c.expected_height) << text.toStdString();
    // A separator does not grow with the extra height flag: the third case sets it and still
    // expects 6, like the first two.
    EXPECT_EQ(painter.Measure({.separator = true}), QSize(1, c.expected_separator_height));
  }
}

TEST(MenuItemMeasure, DefaultItemIsMeasuredInBoldAndWidensTheAcceleratorColumn) {
  MenuItemPainter painter;
  QFont font = QApplication::font("QMenu");
  painter.Configure(1.0, 16, 16, 0, LightPalette(), font);
  const QString text = QStringLiteral("Wide wide wide text");
  const int plain = painter.Measure({.text = text}).width();
  const int bold = painter.Measure({.text = text, .default_item = true}).width();
  EXPECT_GT(bold, plain);
  // Taking off the fixed 27 pixels around the text leaves the bold text's own width, which shows
  // that the remembered width holds text alone and followed the wider bold measurement.
  EXPECT_EQ(painter.widest_text(), bold - (5 + 6 + 16));
  // Without this the bold width would stay the maximum, and measuring "x" could not bring it below
  // the plain width.
  painter.ForgetWidestText();
  painter.Measure({.text = QStringLiteral("x")});
  EXPECT_LT(painter.widest_text(), plain - (5 + 6 + 16));
}

// Draws items one above the other into an image, the way the menu lays them out.
QImage DrawItems(MenuItemPainter& painter, const std::vector<MenuItemLook>& items,
                 std::vector<QRect>* rects) {
  int width = 0;
  int height = 0;
  std::vector<QSize> sizes;
  for (const MenuItemLook& item : items) {
    // The whole list is measured before anything is drawn. Measuring and drawing in one pass would
    // place early accelerators by a widest text that later items still enlarge.
    sizes.push_back(painter.Measure(item));
    width = std::max(width, sizes.back().width());
    height += sizes.back().height();
  }
  QImage image(width + 40, height, QImage::Format_RGB32);
  // Magenta makes a pixel that the painter leaves untouched differ clearly from the expected
  // background.
  image.fill(Qt::magenta);
  QPainter p(&image);
  int y = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Rectangles are appended, so the caller passes an empty vector for rects[i] to belong to
    // items[i]. They span the full image, 40 pixels more than the widest item needs.
    rects->push_back(QRect(0, y, image.width(), sizes[i].height()));
    painter.Draw(p, rects->back(), items[i]);
    y += sizes[i].height();
  }
  return image;
}

TEST(MenuItemDrawing, AcceleratorTextsStartInOneColumn) {
  MenuItemPainter painter;
  painter.Configure(1.0, 16, 16, 0, LightPalette(), QApplication::font("QMenu"));
  std::vector<QRect> rects;
  const QImage image = DrawItems(painter,
                                 {{.text = QStringLiteral("Go\tCtrl+G")},
                                  {.text = QStringLiteral("A much longer command\tCtrl+L")},
                                  {.text = QStringLiteral("Mid length\tCtrl+M")}},
                                 &rects);
  const int column = painter.TextOffset() + painter.widest_text() + painter.accelerator_gap();
  const QColor background = painter.palette().background;
  // -1 means no row has been looked at yet; the first row then sets the position the others must
  // match.
  int first = -1;
  for (const QRect& rect : rects) {
    // Starts 2 pixels early so that text drawn too far left is noticed. With a column at 200 in a
    // 300 pixel row, the area runs from 198 to 299.
    const QRect accelerator(column - 2, rect.top(), rect.width() - column + 2, rect.height());
    const int ink = LeftmostInk(image, accelerator, background);
    // One pixel of antialiasing to the left is accepted. A row without ink yields -1 and fails
    // here too.
    ASSERT_GE(ink, column - 1);
    if (first < 0) first = ink;
    // Exact equality is fair because the three accelerators begin with the same letter, so their
    // first glyphs have the same left edge.
    EXPECT_EQ(ink, first);
  }
}

TEST(MenuItemDrawing, ItemKindsShowTheirMarks) {
  MenuItemPainter painter;
  painter.Configure(1.0, 16, 16, 0, LightPalette(), QApplication::font("QMenu"));
  const MenuPalette& colours = painter.palette();
  std::vector<QRect> rects;
  const QImage image = DrawItems(painter,
                                 {{.text = QStringLiteral("Radio"), .checked = true, .radio = true},
                                  {.text = QStringLiteral("More"), .has_submenu = true},
                                  {.separator = true},
                                  {.text = QStringLiteral("Off"), .disabled = true}},
                                 &rects);
  QImage(image).save(QStringLiteral(QUILLMAR_TEST_OUTPUT_DIR "/menu_item_kinds.png"));
  const int column = painter.IconColumnWidth();
  // The radio item's circle fills the middle of its check cell.
  const QRect radio = rects[0];
  // The 16 pixel cell is centred in the icon column and in the row: a row 20 high puts its top 2
  // pixels down.
  const QPoint cell(radio.left() + (column - 16) / 2, radio.top() + (radio.height() - 16) / 2);
  EXPECT_EQ(image.pixelColor(cell + QPoint(8, 8)), colours.check_mark);
  // This point lies inside the frame but outside the circle, so the cell's tint shows.
  EXPECT_EQ(image.pixelColor(cell + QPoint(2, 2)), colours.highlight_fill);
  EXPECT_EQ(image.pixelColor(cell + QPoint(0, 8)), colours.frame);
  // The submenu triangle points right, 9 pixels from the right edge.
  const QRect more = rects[1];
  EXPECT_EQ(image.pixelColor(more.right() - 9, more.center().y()), colours.text);
  EXPECT_EQ(image.pixelColor(more.right() - 4, more.center().y()), colours.background);
  // The separator's line is at its strongest in the middle, and there only.
  const QRect separator = rects[2];
  const int middle_x = (column + separator.right()) / 2;
  const int line_y = separator.top() + separator.height() / 2;
  EXPECT_TRUE(Near(image.pixelColor(middle_x, line_y), colours.separator, 4));
  EXPECT_TRUE(Near(image.pixelColor(column, line_y), colours.background, 12));
  // One row above the line the background is untouched, even where the line is strongest.
  EXPECT_EQ(image.pixelColor(middle_x, line_y - 1), colours.background);
  // A disabled item's text is in the disabled colour and nowhere in the text colour.
  const QRect off(rects[3].left() + painter.TextOffset(), rects[3].top(), 40, rects[3].height());
  EXPECT_EQ(CountPixels(image, off, colours.text), 0);
  // One pixel in the pure disabled colour is enough, since thin strokes are mostly blended.
  EXPECT_GT(CountPixels(image, off, colours.disabled_text), 0);
}

// The column menu of an 11-column list, opened on its header and rendered.
class ColumnMenuLook : public ::testing::Test {
 public:
  void SetUp() override { system_ = QApplication::palette(); }
  // Runs after a failed ASSERT as well, when the menu may still be open. After a full run list_ is
  // already empty, hence the check.
  void TearDown() override {
    if (list_ && list_->column_menu()->menu()) list_->column_menu()->menu()->hide();
    QApplication::setPalette(system_);
  }

  QMenu* Open() {
    // Assigning here destroys any earlier tree, so a caller opening a second time must first reset
    // the list attached to it.
    tree_ = std::make_unique<QTreeView>();
    tree_->resize(600, 200);
    list_ = std::make_unique<ListView>();
    EXPECT_EQ(list_->Attach(tree_.get(), kListOwnEditors | kListColumnMenu), 1);
    for (int c = 0; c < 11; ++c) {
      list_->InsertColumn(FromQString(QStringLiteral("Column %1").arg(c)).view(), c, 60, kColumnLeft);
    }
    // Width 0 hides column 4, which gives the menu one unchecked item.
    list_->SetColumnWidth(4, 0);
    tree_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(tree_.get()));
    QWidget* header = tree_->header()->viewport();
    // x = 10 falls within column 0, which is 60 pixels wide.
    const QPoint at(10, header->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->mapToGlobal(at));
    // sendEvent delivers before it returns, so the menu can be fetched on the next line.
    QApplication::sendEvent(header, &event);
    return list_->column_menu()->menu();
  }

  QPalette system_;
  std::unique_ptr<QTreeView> tree_;
  // Declared after the tree so that it is destroyed first, while the tree it is attached to still
  // exists.
  std::unique_ptr<ListView> list_;
};

TEST_F(ColumnMenuLook, ScreenshotShowsHighlightAndCheckMarks) {
  struct Case {
    const char* name;
    bool dark_desktop;
  };
  for (const Case& c : {Case{"light", false}, Case{"dark", true}}) {
    SCOPED_TRACE(c.name);
    QPalette desktop = system_;
    // Set for both cases, so the frame colour does not depend on the machine's theme.
    desktop.setColor(QPalette::Highlight, QColor(0, 120, 215));
    if (c.dark_desktop) {
      desktop.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
      desktop.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    }
    // Must precede Open(), so that the list and its menu are built under the new palette.
    QApplication::setPalette(desktop);
    QMenu* menu = Open();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    const QList<QAction*> actions = menu->actions();
    // The hidden column is counted too: it keeps its item and only loses the check mark.
    ASSERT_EQ(actions.size(), 11);
    menu->setActiveAction(actions[2]);
    const QImage shot = menu->grab().toImage();
    ASSERT_TRUE(shot.save(QStringLiteral(QUILLMAR_TEST_OUTPUT_DIR "/column_menu_%1.png").arg(c.name)));

    const ColumnMenu& column_menu = *list_->column_menu();
    const MenuPalette& colours = column_menu.palette();
    EXPECT_EQ(colours.dark, c.dark_desktop);
    if (c.dark_desktop) {
      // The desktop window colour was 0x20 per channel, so the dark menu uses a background of its
      // own rather than copying it.
      EXPECT_EQ(colours.background, QColor(0x2C, 0x2C, 0x2C));
    }
    const int icon_column = column_menu.painter().IconColumnWidth();
    const int icon = column_menu.painter().icon_width();
    // The menu lays its items out at the measured height.
    const int text_height = QFontMetrics(column_menu.painter().font()).height();
    EXPECT_EQ(menu->actionGeometry(actions[0]).height(), std::max(icon, text_height) + 4);

    // Item 2 is highlighted: a gradient from the start colour at its top to the fill at its
    // bottom, framed in the desktop's highlight colour.
    const QRect selected = menu->actionGeometry(actions[2]);
    EXPECT_EQ(shot.pixelColor(selected.left(), selected.center().y()), colours.frame);
    EXPECT_EQ(shot.pixelColor(selected.right(), selected.center().y()), colours.frame);
    // Sampled near the right edge, clear of the text, and one row down to miss the frame.
    EXPECT_TRUE(Near(shot.pixelColor(selected.right() - 4, selected.top() + 1), colours.gradient_start));
    EXPECT_TRUE(
        Near(shot.pixelColor(selected.right() - 4, selected.bottom() - 1), colours.highlight_fill, 12));
    EXPECT_TRUE(Near(shot.pixelColor(selected.left() + 2, selected.bottom() - 1), colours.gradient_end, 12));

    // Visible columns are checked: a framed cell in the tint with a check mark in it.
    for (int item : {0, 3, 10}) {
      const QRect rect = menu->actionGeometry(actions[item]);
      const QRect cell(rect.left() + (icon_column - icon) / 2, rect.top() + (rect.height() - icon) / 2, icon,
                       icon);
      EXPECT_EQ(shot.pixelColor(cell.left(), cell.center().y()), colours.frame) << item;
      EXPECT_EQ(shot.pixelColor(cell.left() + 1, cell.top() + 1), colours.highlight_fill) << item;
      EXPECT_GT(CountPixels(shot, cell, colours.check_mark), 6) << item;
      // Being checked tints the cell only; the far end of the row keeps the plain background.
      EXPECT_EQ(shot.pixelColor(rect.right() - 2, rect.top() + 1), colours.background) << item;
    }
    // The hidden column's item has a plain icon column and no mark.
    const QRect hidden = menu->actionGeometry(actions[4]);
    const QRect hidden_column(hidden.left(), hidden.top(), icon_column, hidden.height());
    EXPECT_EQ(CountPixels(shot, hidden_column, colours.check_mark), 0);
    EXPECT_EQ(shot.pixelColor(hidden.left() + 1, hidden.top() + 1), colours.icon_column);
    menu->hide();
    // The list goes before its tree, and both go before the next pass calls Open() again.
    list_.reset();
    tree_.reset();
  }
}

TEST(ColumnMenuSubmenu, TakesOverTheSubmenuAndItsLook) {
  QWidget owner;
  ColumnMenu menu;
  ASSERT_EQ(menu.CreatePopup(&owner, nullptr, nullptr), 1);
  auto* submenu = new QMenu;
  submenu->addAction(QStringLiteral("Inner"));
  ASSERT_EQ(menu.AddMenuItem(0, 0, u"More", 0, 1000, 0, -1, submenu), 1);
  EXPECT_EQ(submenu->parent(), menu.menu());
  EXPECT_EQ(submenu->style(), menu.menu()->style());
  EXPECT_EQ(menu.menu()->actions().at(0)->menu(), submenu);
  // QPointer turns null when its object is destroyed, so it can be asked after the submenu is
  // gone.
  QPointer<QMenu> watch(submenu);
  EXPECT_EQ(menu.RemoveMenuItem(0, 0), 1);
  // No event loop runs here, so a submenu released with deleteLater() would otherwise still be
  // alive at the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull());
}

}  // namespace
}  // namespace quillmar::ui
