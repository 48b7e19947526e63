// The style of a list view's header when the owner brings its own sort arrows: the
// ascending and descending images in place of the style's arrows, everything else as it was.
#pragma once

#include <QProxyStyle>

namespace quillmar::ui {

class IconImageList;

class HeaderSortStyle : public QProxyStyle {
  Q_OBJECT

 public:
  // Image 0 shows a descending column, image 1 an ascending one; the list outlives the style.
  explicit HeaderSortStyle(const IconImageList* images);

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

 private:
  const IconImageList* images_;
};

}  // namespace quillmar::ui
