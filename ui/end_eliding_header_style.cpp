// Eliding header titles before the underlying style draws them.
#include "ui/end_eliding_header_style.h"

#include <QStyleOptionHeader>

namespace quillmar::ui {

// Shortens a header title to the room left beside its icon and passes a changed copy of the option
// to the base style, which still does the drawing; other elements and empty titles go through
// untouched.
void EndElidingHeaderStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                        const QWidget* widget) const {
  const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
  if (element != CE_HeaderLabel || !header || header->text.isEmpty()) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  QStyleOptionHeader shown(*header);
  int room = header->rect.width();
  if (!header->icon.isNull())
    room -= pixelMetric(PM_SmallIconSize, option, widget) + pixelMetric(PM_HeaderMargin, option, widget);
  // A column narrower than its icon makes the room negative, so it is raised to 0.
  shown.text = header->fontMetrics.elidedText(header->text, Qt::ElideRight, std::max(room, 0));
  QProxyStyle::drawControl(element, &shown, painter, widget);
}

}  // namespace quillmar::ui
