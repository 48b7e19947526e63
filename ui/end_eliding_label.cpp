// Drawing a label's text elided at its end when it does not fit.
#include "ui/end_eliding_label.h"

#include <QPainter>
#include <QStyle>

namespace quillmar::ui {

QString EndElidingLabel::ShownText() const {
  const QString full = text();
  if (full.isEmpty() || wordWrap()) return full;
  return fontMetrics().elidedText(full, Qt::ElideRight, contentsRect().width() - 2 * margin());
}

void EndElidingLabel::paintEvent(QPaintEvent* event) {
  const QString shown = ShownText();
  // Pictures, wrapped and fitting texts draw as any label does.
  if (shown == text() || !pixmap().isNull()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&painter, area, static_cast<int>(alignment()) | Qt::TextSingleLine, palette(),
                        isEnabled(), shown, foregroundRole());
}

}  // namespace quillmar::ui
