// Measuring and drawing the drawn popup menu's items.
#include "ui/menu_item_painter.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

namespace quillmar::ui {

namespace {

// The desktop's menu bar height at 96 DPI; a separator is a third of it.
constexpr int kMenuBarHeight = 20;
// Text is drawn on one line; '&' marks the mnemonic as in every menu of the desktop.
constexpr int kTextFlags = Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignVCenter;

int Truncated(double value) {
  return static_cast<int>(value);
}

QString BeforeTab(const QString& text) {
  const qsizetype tab = text.indexOf(u'\t');
  return tab < 0 ? text : text.left(tab);
}

QString AfterTab(const QString& text) {
  const qsizetype tab = text.indexOf(u'\t');
  return tab < 0 ? QString() : text.mid(tab + 1);
}

}  // namespace

// Turns the 96-DPI distances into pixels once, so that measuring and drawing share the same
// rounded numbers. The widest text measured so far is not reset here.
void MenuItemPainter::Configure(double scale, int icon_width, int icon_height, unsigned menu_flags,
                                const MenuPalette& palette, const QFont& font) {
  // A zero, negative or NaN scale fails the comparison and falls back to 1.
  scale_ = scale > 0 ? scale : 1.0;
  icon_width_ = icon_width;
  icon_height_ = icon_height;
  flags_ = menu_flags;
  text_gap_ = Truncated(5 * scale_);
  margin_ = Truncated(2 * scale_);
  accelerator_gap_ = Truncated(10 * scale_);
  extra_height_ = Truncated(8 * scale_);
  // Rounds down twice: at scale 1.25 the bar is 25 and the separator 25 / 3 = 8.
  separator_height_ = Truncated(kMenuBarHeight * scale_) / 3;
  palette_ = palette;
  font_ = font;
}

QFont MenuItemPainter::FontOf(const MenuItemLook& item) const {
  QFont font = font_;
  if (item.default_item) font.setBold(true);
  return font;
}

int MenuItemPainter::TextWidth(const MenuItemLook& item) const {
  // Uses the same flags and font as DrawText, so the '&' of a mnemonic adds no width and a bold
  // default item gets its wider measure.
  return QFontMetrics(FontOf(item)).boundingRect(QRect(), kTextFlags, BeforeTab(item.text)).width();
}

int MenuItemPainter::AcceleratorWidth(const MenuItemLook& item) const {
  const QString after = AfterTab(item.text);
  return after.isEmpty() ? 0 : QFontMetrics(FontOf(item)).boundingRect(QRect(), kTextFlags, after).width();
}

// Besides returning the size, this raises widest_text_, on which the accelerator column depends.
// All items of a menu therefore have to be measured before the first one is drawn.
QSize MenuItemPainter::Measure(const MenuItemLook& item) {
  if (item.separator) return QSize(1, separator_height_);
  const int text_width = TextWidth(item);
  widest_text_ = std::max(widest_text_, text_width);
  // One margin more than TextOffset, which leaves a margin at the right of the text. With the
  // default spacings and a text of 100 pixels: 5 + 3 * 2 + 16 + 100 = 127; an accelerator of 40
  // pixels then adds 10 + 40 and gives 177.
  int width = text_gap_ + 3 * margin_ + icon_width_ + text_width;
  if (item.text.contains(u'\t')) width += accelerator_gap_ + AcceleratorWidth(item);
  // The taller of icon and font decides: a 16 pixel icon beside a 15 pixel font gives 16 + 2 * 2 =
  // 20, or 28 with the extra height.
  int height = std::max(icon_height_, QFontMetrics(FontOf(item)).height()) + 2 * margin_;
  if (flags_ & kMenuExtraHeight) height += extra_height_;
  return QSize(width, height);
}

// Paints from back to front: background, then check cell or icon, then text and triangle. The
// helpers change pen, brush and font freely because the painter's state is saved here and restored
// on both ways out.
void MenuItemPainter::Draw(QPainter& painter, const QRect& item_rect, const MenuItemLook& item) const {
  painter.save();
  // Lines and fills sit on whole pixels, as the menu's frame and gradients are meant to.
  painter.setRenderHint(QPainter::Antialiasing, false);
  DrawBackground(painter, item_rect, item);
  if (item.separator) {
    DrawSeparator(painter, item_rect);
    painter.restore();
    return;
  }
  // A checked item shows its check cell in place of its icon, since both occupy the same spot in
  // the icon column.
  if (item.checked) {
    DrawCheckCell(painter, item_rect, item);
  } else if (!item.icon.isNull()) {
    const QRect icon_rect(item_rect.left() + Truncated(2 * scale_),
                          item_rect.top() + (item_rect.height() - icon_height_) / 2, icon_width_,
                          icon_height_);
    item.icon.paint(&painter, icon_rect, Qt::AlignCenter, item.disabled ? QIcon::Disabled : QIcon::Normal);
  }
  DrawText(painter, item_rect, item);
  if (item.has_submenu)
    DrawSubmenuTriangle(painter, item_rect, item.disabled ? palette_.disabled_text : palette_.text);
  painter.restore();
}

void MenuItemPainter::DrawBackground(QPainter& painter, const QRect& item_rect,
                                     const MenuItemLook& item) const {
  const QRect icon_column(item_rect.left(), item_rect.top(), IconColumnWidth(), item_rect.height());
  // QRect::right() is the last pixel inside, hence the + 1. For an item 100 wide at 0 with a
  // column of 20, the column ends at 19 and the rest starts at 20 with a width of 99 - 19 = 80, so
  // the two fills meet without gap or overlap.
  const QRect rest(icon_column.right() + 1, item_rect.top(), item_rect.right() - icon_column.right(),
                   item_rect.height());
  // A separator keeps the plain background even when it is marked as selected.
  if (item.selected && !item.separator) {
    QLinearGradient column_fill(0, icon_column.top(), 0, icon_column.bottom());
    column_fill.setColorAt(0, palette_.gradient_start);
    column_fill.setColorAt(1, palette_.gradient_end);
    painter.fillRect(icon_column, column_fill);
    QLinearGradient rest_fill(0, rest.top(), 0, rest.bottom());
    rest_fill.setColorAt(0, palette_.gradient_start);
    rest_fill.setColorAt(1, palette_.highlight_fill);
    painter.fillRect(rest, rest_fill);
    // A corner of 4 x 4 pixels: an ellipse of radius 2 rounds each corner.
    painter.setPen(QPen(palette_.frame, 1));
    painter.setBrush(Qt::NoBrush);
    // An outline drawn with a one pixel pen reaches one pixel past the rectangle's width and
    // height, so the rectangle is shrunk to keep the frame inside the item.
    painter.drawRoundedRect(item_rect.adjusted(0, 0, -1, -1), 2, 2);
    return;
  }
  painter.fillRect(icon_column, palette_.icon_column);
  painter.fillRect(rest, palette_.background);
}

void MenuItemPainter::DrawSeparator(QPainter& painter, const QRect& item_rect) const {
  // The line starts where the icon column ends and leaves that column unbroken.
  const int left = item_rect.left() + IconColumnWidth();
  const int width = item_rect.right() + 1 - left;
  // An item no wider than the icon column has no room for a line.
  if (width <= 0) return;
  const int middle = item_rect.top() + item_rect.height() / 2;
  // Fades in from the background to the separator colour and out again.
  QLinearGradient line(left, 0, left + width, 0);
  line.setColorAt(0, palette_.background);
  line.setColorAt(0.5, palette_.separator);
  line.setColorAt(1, palette_.background);
  painter.fillRect(QRect(left, middle, width, 1), line);
}

void MenuItemPainter::DrawCheckCell(QPainter& painter, const QRect& item_rect,
                                    const MenuItemLook& item) const {
  const int cell_width = icon_width_;
  const int cell_height = icon_height_;
  // Centring in the column puts the cell one margin from the left: (20 - 16) / 2 = 2 with the
  // default sizes.
  const QRect cell(item_rect.left() + (IconColumnWidth() - cell_width) / 2,
                   item_rect.top() + (item_rect.height() - cell_height) / 2, cell_width, cell_height);
  painter.fillRect(cell, palette_.highlight_fill);
  painter.setPen(QPen(palette_.frame, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(cell.adjusted(0, 0, -1, -1));

  if (item.radio) {
    // The circle's corners in cell coordinates, right and bottom edges outside it.
    const QRect circle = cell_width == 14 ? QRect(QPoint(5, 5), QPoint(9, cell_height - 5))
                                          : QRect(QPoint(6, 6), QPoint(cell_width - 6, cell_height - 6));
    // Draw switched smoothing off for straight edges; the circle needs it, and it goes off again
    // for what is drawn next.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette_.check_mark);
    painter.drawEllipse(circle.translated(cell.topLeft()));
    painter.setRenderHint(QPainter::Antialiasing, false);
    return;
  }
  // A tick: down from the left third to the lower middle, then up to the right.
  const int w = cell_width;
  const int h = cell_height;
  QPolygon tick;
  // Multiplying before dividing keeps the integer arithmetic useful, as 4 / 16 alone would be 0. A
  // 16 x 16 cell gives (4, 8), (7, 11), (12, 5); a 24 x 24 cell gives (6, 12), (10, 16), (18, 7).
  tick << QPoint(cell.left() + w * 4 / 16, cell.top() + h * 8 / 16)
       << QPoint(cell.left() + w * 7 / 16, cell.top() + h * 11 / 16)
       << QPoint(cell.left() + w * 12 / 16, cell.top() + h * 5 / 16);
  // At scales below 1 the truncated width would drop to 1 or 0, so 2 pixels is the minimum.
  QPen pen(palette_.check_mark, std::max(2, Truncated(2 * scale_)));
  pen.setCapStyle(Qt::SquareCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.drawPolyline(tick);
}

void MenuItemPainter::DrawText(QPainter& painter, const QRect& item_rect, const MenuItemLook& item) const {
  painter.setFont(FontOf(item));
  painter.setPen(item.disabled ? palette_.disabled_text : palette_.text);
  const int left = item_rect.left() + TextOffset();
  // An item narrower than the text offset gets an empty rectangle instead of a negative width.
  const QRect text_rect(left, item_rect.top(), std::max(0, item_rect.right() + 1 - left), item_rect.height());
  painter.drawText(text_rect, kTextFlags, BeforeTab(item.text));
  const QString after = AfterTab(item.text);
  // Covers both a text without a Tab and one that ends in its Tab.
  if (after.isEmpty()) return;
  // Every accelerator starts in one column, past the widest text of the menu.
  const QRect accelerator_rect = text_rect.adjusted(widest_text_ + accelerator_gap_, 0, 0, 0);
  painter.drawText(accelerator_rect, kTextFlags, after);
}

void MenuItemPainter::DrawSubmenuTriangle(QPainter& painter, const QRect& item_rect,
                                          const QColor& colour) const {
  // Setting the lowest bit makes the height odd, so that the tip has a row of its own with equal
  // halves above and below. An item 24 high gives 6 | 1 = 7 and half = 3, with corners 3 rows
  // above and below the middle.
  const int height = (item_rect.height() / 4) | 1;
  const int half = height / 2;
  const int tip_x = item_rect.right() + 1 - 9;
  const int middle = item_rect.top() + item_rect.height() / 2;
  QPolygon triangle;
  triangle << QPoint(tip_x - half, middle - half) << QPoint(tip_x, middle)
           << QPoint(tip_x - half, middle + half);
  painter.setPen(colour);
  painter.setBrush(colour);
  painter.drawPolygon(triangle);
}

}  // namespace quillmar::ui
