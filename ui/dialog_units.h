// Conversion of dialog units to pixels with the metrics of a dialog's font.
#pragma once

#include <QFont>
#include <QRect>

class QWidget;

namespace quillmar::ui {

// One horizontal dialog unit is a quarter of the font's average character width,
// one vertical unit an eighth of its character height.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font, const QWidget* device = nullptr);
  // The units of a dialog window (its own font on its screen).
  static DialogUnits Of(const QWidget* dialog);

  int base_x() const { return base_x_; }
  int base_y() const { return base_y_; }
  int ToPixelsX(int units) const;
  int ToPixelsY(int units) const;
  QRect MapRect(const QRect& units) const;
  QRect MapRect(int x, int y, int width, int height) const { return MapRect(QRect(x, y, width, height)); }

 private:
  int base_x_ = 1;
  int base_y_ = 1;
};

}  // namespace quillmar::ui
