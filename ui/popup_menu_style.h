// The style of the drawn popup menu's windows: hands the measuring and drawing of their items
// and panel to the menu's item painter and everything else to the application's style.
#pragma once

#include <QProxyStyle>

namespace quillmar::ui {

class MenuItemPainter;

class PopupMenuStyle : public QProxyStyle {
  Q_OBJECT

 public:
  // The painter belongs to the popup menu and outlives the style.
  explicit PopupMenuStyle(MenuItemPainter* painter);

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;

 private:
  MenuItemPainter* painter_;
};

}  // namespace quillmar::ui
