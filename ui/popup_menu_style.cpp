// The drawn popup menu's style over the application's own.
#include "ui/popup_menu_style.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QStyleOption>

#include "ui/menu_item_painter.h"

namespace quillmar::ui {

namespace {

// Routes a menu's size, drawing and metric requests to a shared MenuItemPainter and leaves other
// requests to the underlying style. Each menu item option is first translated into a MenuItemLook,
// the only form the painter understands. Sizing feeds the painter's widest text, which drawing
// later uses to place the accelerators, so items are sized before they are drawn.
MenuItemLook LookOf(const QStyleOptionMenuItem& option) {
  MenuItemLook item;
  item.text = option.text;
  item.icon = option.icon;
  item.separator = option.menuItemType == QStyleOptionMenuItem::Separator;
  item.checked = option.checkType != QStyleOptionMenuItem::NotCheckable && option.checked;
  item.radio = option.checkType == QStyleOptionMenuItem::Exclusive;
  item.disabled = !(option.state & QStyle::State_Enabled);
  item.default_item = option.menuItemType == QStyleOptionMenuItem::DefaultItem;
  item.selected = (option.state & QStyle::State_Selected) && !item.separator;
  item.has_submenu = option.menuItemType == QStyleOptionMenuItem::SubMenu;
  return item;
}

// Tells whether the menu will have an accelerator column. Hidden actions do not count, and a null
// widget or one that is not a QMenu gives false.
bool AnyItemHasTab(const QWidget* widget) {
  const auto* menu = qobject_cast<const QMenu*>(widget);
  if (!menu) return false;
  for (const QAction* action : menu->actions()) {
    if (action->isVisible() && action->text().contains(u'\t')) return true;
  }
  return false;
}

}  // namespace

PopupMenuStyle::PopupMenuStyle(MenuItemPainter* painter) : painter_(painter) {}

QSize PopupMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                       const QWidget* widget) const {
  // The cast gives null for an option of another kind, which then goes to the base style.
  const auto* item_option = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (type != CT_MenuItem || !item_option) return QProxyStyle::sizeFromContents(type, option, size, widget);
  const MenuItemLook item = LookOf(*item_option);
  QSize measured = painter_->Measure(item);
  if (item.separator) return measured;
  // The menu adds a column as wide as its widest text after a Tab to every item itself, so
  // the item leaves its own out; every item keeps the gap before that column, so the
  // accelerators, drawn past the widest text of all, stay inside the menu.
  if (item.text.contains(u'\t')) {
    // With the painter's default spacings, a text of 100 and an accelerator of 40 measure 177, and
    // 177 - 40 leaves 137.
    measured.rwidth() -= painter_->AcceleratorWidth(item);
  } else if (AnyItemHasTab(widget)) {
    // The same text without a Tab measures 127, and the gap of 10 brings it to 137 too, so both
    // kinds of item ask for equal room before the menu adds its column.
    measured.rwidth() += painter_->accelerator_gap();
  }
  return measured;
}

void PopupMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
  const auto* item_option = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (element == CE_MenuItem && item_option) {
    painter_->Draw(*painter, option->rect, LookOf(*item_option));
    return;
  }
  // Space not covered by items gets the palette's background, or the base style's colour would
  // show beside the drawn items.
  if (element == CE_MenuEmptyArea) {
    painter->fillRect(option->rect, painter_->palette().background);
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void PopupMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
  if (element == PE_PanelMenu) {
    painter->fillRect(option->rect, painter_->palette().background);
    return;
  }
  if (element == PE_FrameMenu) {
    painter->save();
    painter->setPen(painter_->palette().separator);
    painter->setBrush(Qt::NoBrush);
    // Shrunk by one pixel so that the right and bottom lines fall inside the menu.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int PopupMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_MenuPanelWidth:
      // Matches the one pixel frame drawn for PE_FrameMenu.
      return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
      return painter_->margin();
    case PM_SmallIconSize:
      // Keeps the icon size that Qt asks the style for in step with the width the painter
      // reserves.
      return painter_->icon_width();
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

}  // namespace quillmar::ui
