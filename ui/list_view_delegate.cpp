// Cell painting of the list view with the owner's custom drawing.
#include "ui/list_view_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMetaProperty>
#include <QPainter>
#include <QStyle>

#include "ui/list_view_model.h"

namespace quillmar::ui {

// Draws each cell in up to three layers: the selection panel, whatever the owner's draw hook
// paints, then the style's normal item drawing unless the hook declined it. Without a hook the
// base class paints, except in the shaded column, which needs its own background. Confirmed label
// text is handed to a second hook, and the model is written only when that hook is absent. The
// text rectangle is computed separately from painting, from the view's layout and style.
ListViewDelegate::ListViewDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

namespace {

// The sorted column's background: the cell's own colour (or the list's) a shade darker.
QBrush ShadedBackground(const QStyleOptionViewItem& option, const QColor& background) {
  const QColor base = background.isValid() ? background : option.palette.color(QPalette::Base);
  // A factor of 106 divides the brightness by 1.06, so white's 255 drops to roughly 240 while
  // black stays black.
  return base.darker(106);
}

}  // namespace

void ListViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  if (!hook_) {
    // The base paint fills an option of its own from the index, so a brush set here would be lost;
    // the shaded cell goes straight to the style.
    if (index.column() == shaded_column_) {
      QStyleOptionViewItem opt = option;
      initStyleOption(&opt, index);
      opt.backgroundBrush = ShadedBackground(opt, QColor());
      const QWidget* widget = option.widget;
      (widget ? widget->style() : QApplication::style())
          ->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
      return;
    }
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();

  CustomDrawRequest request;
  request.painter = painter;
  request.rect = option.rect;
  request.row = index.row();
  request.column = index.column();
  request.item_data = index.data(ListViewModel::kItemDataRole).toUInt();
  request.selected = option.state & QStyle::State_Selected;
  request.enabled = option.state & QStyle::State_Enabled;

  // The owner draws on top of the selection highlight, so a cell it paints itself still
  // shows that its row is selected.
  if (request.selected) {
    QStyleOptionViewItem panel = opt;
    panel.text.clear();
    panel.icon = QIcon();
    panel.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);
  }

  // Pen, clip or font changes made by the hook must not leak into the default drawing or later
  // cells.
  painter->save();
  const int answer = hook_(&request, hook_user_);
  painter->restore();
  if (answer == kCustomDrawSkipDefault) return;

  if (request.background.isValid()) opt.backgroundBrush = request.background;
  // Must follow the owner's background, since it replaces the brush with a darker shade of that
  // same colour.
  if (index.column() == shaded_column_) opt.backgroundBrush = ShadedBackground(opt, request.background);
  if (request.text_color.isValid()) {
    opt.palette.setColor(QPalette::Text, request.text_color);
  }
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

void ListViewDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
  if (!label_hook_) {
    QStyledItemDelegate::setModelData(editor, model, index);
    return;
  }
  const QString text = editor->metaObject()->userProperty().read(editor).toString();
  label_hook_(index.row(), text, label_hook_user_);
}

QRect ListViewDelegate::LabelRect(const QAbstractItemView* view, const QModelIndex& index) {
  if (!view || !index.isValid()) return {};
  const QRect cell = view->visualRect(index);
  if (cell.isEmpty()) return {};
  if (index.data(Qt::DecorationRole).isNull()) return cell;
  // Past the image: the text area the style lays out for this cell.
  QStyleOptionViewItem opt;
  opt.initFrom(view);
  opt.rect = cell;
  opt.font = view->font();
  opt.decorationSize = view->iconSize();
  opt.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
  opt.decorationPosition = QStyleOptionViewItem::Left;
  opt.text = index.data(Qt::DisplayRole).toString();
  QRect text = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
  // Only the left edge comes from the style. With a cell spanning x 0 to 99 and text starting at
  // 22, the result is 22 to 99 at full cell height. If the column ends at 15, the rectangle is
  // invalid and the whole cell is returned.
  text.setTop(cell.top());
  text.setBottom(cell.bottom());
  text.setRight(cell.right());
  return text.isValid() ? text : cell;
}

}  // namespace quillmar::ui
