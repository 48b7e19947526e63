// Sort arrows of the list view's header drawn from the owner's two icons.
#include "ui/header_sort_style.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyleOption>

#include "ui/icon_image_list.h"

namespace quillmar::ui {

namespace {

constexpr int kDescendingImage = 0;
constexpr int kAscendingImage = 1;

}  // namespace

HeaderSortStyle::HeaderSortStyle(const IconImageList* images) : images_(images) {}

void HeaderSortStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
  const auto* header = qobject_cast<const QHeaderView*>(widget);
  if (element != PE_IndicatorHeaderArrow || !header || images_->Count() < 2) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  // The header knows the order; the option's arrow direction is the style's own convention.
  const int image = header->sortIndicatorOrder() == Qt::AscendingOrder ? kAscendingImage : kDescendingImage;
  const QSize size = images_->icon_size();
  // At its own size, centred where the style would put its arrow.
  const QRect target(option->rect.center() - QPoint(size.width() / 2, size.height() / 2), size);
  images_->Draw(image, *painter, target, IconDrawStyle::kNormal);
}

}  // namespace quillmar::ui
