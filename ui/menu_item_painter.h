// Measures and draws one item of the drawn popup menu: icon column, soft gradient highlight
// with a rounded frame, check marks and radio circles, separators, accelerator column and
// submenu triangle, all sized from the font, the icon size and the scale factor.
#pragma once

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QSize>
#include <QString>

#include "ui/menu_palette.h"

class QPainter;

namespace quillmar::ui {

// What an item shows; the painter keeps no item of its own.
struct MenuItemLook {
  QString text{};  // the part after a Tab is the accelerator text, drawn in a column of its own
  QIcon icon{};
  bool separator = false;
  bool checked = false;
  bool radio = false;  // a checked radio item shows a circle instead of a check mark
  bool disabled = false;
  bool default_item = false;  // bold
  bool selected = false;
  bool has_submenu = false;
};

class MenuItemPainter {
 public:
  // Icon sizes in physical pixels; every spacing is the 96-DPI one times `scale`, truncated.
  void Configure(double scale, int icon_width, int icon_height, unsigned menu_flags,
                 const MenuPalette& palette, const QFont& font);
  // The item's size; a text item's text before a Tab widens the accelerator column's offset
  // for every item drawn afterwards.
  QSize Measure(const MenuItemLook& item);
  void Draw(QPainter& painter, const QRect& item_rect, const MenuItemLook& item) const;
  // A menu whose items were replaced measures afresh.
  void ForgetWidestText() { widest_text_ = 0; }

  int text_gap() const { return text_gap_; }
  int margin() const { return margin_; }
  int accelerator_gap() const { return accelerator_gap_; }
  int extra_height() const { return extra_height_; }
  int icon_width() const { return icon_width_; }
  int icon_height() const { return icon_height_; }
  int widest_text() const { return widest_text_; }
  const MenuPalette& palette() const { return palette_; }
  const QFont& font() const { return font_; }
  // The width of the text before a Tab (or of the whole text) in the item's font.
  int TextWidth(const MenuItemLook& item) const;
  // The width of the text after a Tab; 0 without one.
  int AcceleratorWidth(const MenuItemLook& item) const;
  // Where the icon column ends and the text begins, from the item's left edge.
  int IconColumnWidth() const { return icon_width_ + 2 * margin_; }
  int TextOffset() const { return text_gap_ + 2 * margin_ + icon_width_; }

 private:
  QFont FontOf(const MenuItemLook& item) const;
  void DrawBackground(QPainter& painter, const QRect& item_rect, const MenuItemLook& item) const;
  void DrawSeparator(QPainter& painter, const QRect& item_rect) const;
  void DrawCheckCell(QPainter& painter, const QRect& item_rect, const MenuItemLook& item) const;
  void DrawText(QPainter& painter, const QRect& item_rect, const MenuItemLook& item) const;
  void DrawSubmenuTriangle(QPainter& painter, const QRect& item_rect, const QColor& colour) const;

  double scale_ = 1.0;
  int icon_width_ = 16;
  int icon_height_ = 16;
  unsigned flags_ = 0;
  int text_gap_ = 5;
  int margin_ = 2;
  int accelerator_gap_ = 10;
  int extra_height_ = 8;
  int separator_height_ = 6;
  MenuPalette palette_;
  QFont font_;
  int widest_text_ = 0;
};

}  // namespace quillmar::ui
