// List items of the icon combo box: highlight inset by the margins, icon, then elided text.
#include "ui/icon_combo_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QWidget>

#include "ui/icon_combo_box.h"

namespace quillmar::ui {

namespace {
// Longer texts are not drawn at all.
constexpr int kLongestDrawnText = 1040;
}

// The width comes from the base class; the height is the box's own, for example 20 + 4 * 1 = 24,
// so it does not depend on the item's text or decoration.
QSize IconComboDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(box_->item_height() + 4 * box_->vertical_margin());
  return size;
}

// Paints the whole item without calling the base class, from back to front: background, highlight,
// icon, text, focus frame. text_rect shrinks along the way, so the text gets only the space that
// is left.
void IconComboDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  const int mx = box_->horizontal_margin();
  const int my = box_->vertical_margin();
  const QPalette& palette = option.palette;
  bool enabled = (option.state & QStyle::State_Enabled) && (index.flags() & Qt::ItemIsEnabled);
  bool selected = option.state & QStyle::State_Selected;

  // The view uses one painter for its items, so the pen set below must not carry over to the next
  // one.
  painter->save();
  painter->fillRect(option.rect, palette.color(QPalette::Base));
  // With margins 2 and 1, the highlight is inset by 4 at the sides and 1 at top and bottom, and
  // the text area starts at 6.
  QRect highlight = option.rect.adjusted(2 * mx, my, -2 * mx, -my);
  QRect text_rect = option.rect.adjusted(2 * mx + 2, my, 0, -my);
  QColor text_colour = palette.color(QPalette::Text);
  // Disabled is tested before selected, here and for the icon style, so a disabled item that is
  // selected still looks disabled.
  if (!enabled) {
    text_colour = palette.color(QPalette::Disabled, QPalette::Text);
    painter->fillRect(highlight, palette.color(QPalette::Button));
  } else if (selected) {
    text_colour = palette.color(QPalette::HighlightedText);
    painter->fillRect(highlight, palette.color(QPalette::Highlight));
  }

  const IconImageList& images = box_->images();
  QVariant icon = index.data(IconComboBox::kIconRole);
  QSize icon_size = images.icon_size();
  // The role is valid for index 0 as well; only items that never got an icon index skip this block
  // and keep the full text width.
  if (icon.isValid() && !icon_size.isEmpty()) {
    QRect icon_rect(text_rect.left(), text_rect.top() + (text_rect.height() - icon_size.height()) / 2,
                    icon_size.width(), icon_size.height());
    IconDrawStyle style = !enabled ? IconDrawStyle::kDisabled
                          : selected ? IconDrawStyle::kSelected
                                     : IconDrawStyle::kNormal;
    images.Draw(icon.toInt(), *painter, icon_rect, style, palette.color(QPalette::Highlight));
    // Moves only the left edge, so the width shrinks: from 6, with a margin of 2 and a 16 pixel
    // icon, the text starts at 24.
    text_rect.setLeft(text_rect.left() + mx + icon_size.width());
  }
  // Has to come before the eliding below, which measures against the final width.
  text_rect.setRight(text_rect.right() - mx);
  QString text = index.data(Qt::DisplayRole).toString();
  if (text.size() < kLongestDrawnText) {
    painter->setPen(text_colour);
    QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, text_rect.width());
    painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  }
  // Drawn last so that the frame lies on top of the highlight it surrounds.
  if ((option.state & QStyle::State_HasFocus) && enabled) {
    QStyleOptionFocusRect focus;
    focus.rect = highlight;
    focus.palette = palette;
    focus.state = option.state;
    const QWidget* widget = option.widget;
    (widget ? widget->style() : QApplication::style())->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
  }
  painter->restore();
}

}  // namespace quillmar::ui
