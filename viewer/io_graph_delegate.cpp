// The I/O view's graph cells.
#include "viewer/io_graph_delegate.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace quillmar {

void IoGraphDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  const QVariantList values = index.data(kHistoryRole).toList();
  if (values.size() < 2) return;
  double low = values.front().toDouble();
  double high = low;
  for (const QVariant& value : values) {
    low = std::min(low, value.toDouble());
    high = std::max(high, value.toDouble());
  }
  const QRectF area = QRectF(option.rect).adjusted(2, 2, -2, -2);
  const double span = high > low ? high - low : 1.0;
  QPainterPath line;
  for (qsizetype i = 0; i < values.size(); ++i) {
    const double x =
        area.left() + area.width() * static_cast<double>(i) / static_cast<double>(values.size() - 1);
    const double y = area.bottom() - area.height() * (values[i].toDouble() - low) / span;
    if (i == 0)
      line.moveTo(x, y);
    else
      line.lineTo(x, y);
  }
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const bool selected = option.state & QStyle::State_Selected;
  painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->drawPath(line);
  painter->restore();
}

}  // namespace quillmar
