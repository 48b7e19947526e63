// Paints a row's recent input values as a small line graph in the I/O view's Graph column.
#pragma once

#include <QStyledItemDelegate>

namespace quillmar {

// The values come as a QVariantList of doubles in kHistoryRole; the line is scaled to their own
// range and drawn in the palette's text colour (highlighted text when the row is selected).
class IoGraphDelegate : public QStyledItemDelegate {
 public:
  static constexpr int kHistoryRole = Qt::UserRole + 1;

  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace quillmar
