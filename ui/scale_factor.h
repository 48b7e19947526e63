// The scale factor of a window: its logical DPI divided by 96, the DPI sizes are given at.
#pragma once

class QWidget;

namespace quillmar::ui {

inline constexpr int kBaseDpi = 96;

// Logical DPI of the screen the widget is on; 96 when it is not known.
int DpiOf(const QWidget* widget);
double ScaleFactorOf(const QWidget* widget);
// A 96-DPI size scaled for the widget's screen, truncated.
int Scaled(const QWidget* widget, int size_at_96);
// The system small and large icon sizes at a DPI (16 and 32 pixels at 96 DPI).
int SmallIconSize(int dpi);
int LargeIconSize(int dpi);

}  // namespace quillmar::ui
