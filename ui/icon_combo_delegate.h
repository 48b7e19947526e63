// Measures and paints the items of an icon combo box's list.
#pragma once

#include <QStyledItemDelegate>

namespace quillmar::ui {

class IconComboBox;

class IconComboDelegate : public QStyledItemDelegate {
 public:
  IconComboDelegate(IconComboBox* box, QObject* parent) : QStyledItemDelegate(parent), box_(box) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  IconComboBox* box_;
};

}  // namespace quillmar::ui
