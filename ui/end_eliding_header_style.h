// The style of a list's column header that ends a title too wide for its column with an
// ellipsis; the widget styles of this Qt draw it cut off at either end, by its alignment.
#pragma once

#include <QProxyStyle>

namespace quillmar::ui {

class EndElidingHeaderStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
};

}  // namespace quillmar::ui
