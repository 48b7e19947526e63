// Dialog units from the dialog font's average character width and height.
#include "ui/dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

namespace quillmar::ui {

namespace {

// Multiplies and divides with rounding to nearest, away from zero.
int MulDiv(int value, int numerator, int denominator) {
  long long product = static_cast<long long>(value) * numerator;
  long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font, const QWidget* device) {
  QFontMetrics metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
  // The average width is taken over both alphabets, as dialog managers traditionally do.
  static const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int width = metrics.horizontalAdvance(kAlphabet);
  base_x_ = std::max(1, (width / 26 + 1) / 2);
  base_y_ = std::max(1, metrics.height());
}

DialogUnits DialogUnits::Of(const QWidget* dialog) {
  return dialog ? DialogUnits(dialog->font(), dialog) : DialogUnits(QFont());
}

int DialogUnits::ToPixelsX(int units) const { return MulDiv(units, base_x_, 4); }
int DialogUnits::ToPixelsY(int units) const { return MulDiv(units, base_y_, 8); }

QRect DialogUnits::MapRect(const QRect& units) const {
  int left = ToPixelsX(units.x());
  int top = ToPixelsY(units.y());
  int right = ToPixelsX(units.x() + units.width());
  int bottom = ToPixelsY(units.y() + units.height());
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace quillmar::ui
