// Scale factor and DPI-dependent system sizes.
#include "ui/scale_factor.h"

#include <QWidget>

namespace quillmar::ui {

int DpiOf(const QWidget* widget) {
  if (!widget) return kBaseDpi;
  int dpi = widget->logicalDpiX();
  return dpi > 0 ? dpi : kBaseDpi;
}

double ScaleFactorOf(const QWidget* widget) { return DpiOf(widget) / static_cast<double>(kBaseDpi); }

int Scaled(const QWidget* widget, int size_at_96) { return static_cast<int>(size_at_96 * ScaleFactorOf(widget)); }

// Rounded like the system's own scaling of its metrics (multiply, then divide rounding to nearest).
static int ScaleMetric(int size_at_96, int dpi) { return (size_at_96 * dpi + kBaseDpi / 2) / kBaseDpi; }

int SmallIconSize(int dpi) { return ScaleMetric(16, dpi > 0 ? dpi : kBaseDpi); }
int LargeIconSize(int dpi) { return ScaleMetric(32, dpi > 0 ? dpi : kBaseDpi); }

}  // namespace quillmar::ui
