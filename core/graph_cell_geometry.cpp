// Graph point placement and the percent colour ramp.
#include "core/graph_cell_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "support/c_numeric_locale.h"
#include "support/wide_string.h"

namespace quillmar {

namespace graph_detail {

double Place(std::int32_t raw, const GraphRange& range, std::int32_t lo, std::int32_t hi, int top, int height,
             int& y) {
  double v = range.is_signed ? static_cast<double>(raw) : static_cast<double>(static_cast<std::uint32_t>(raw));
  v = std::clamp(v, static_cast<double>(lo), static_cast<double>(std::max(lo, hi)));
  if (hi == lo) {
    y = top + height;
    return v;
  }
  // The span as a signed 32-bit difference, as the drawing has always computed it.
  const auto span = static_cast<std::int32_t>(static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo));
  // A range over nearly all 32 bits wraps the span to a tiny negative number; the point
  // then lies far outside the cell, and is kept where an int and the painter can hold it.
  const double offset = std::clamp(std::trunc(((v - hi) / span) * height), -1e6, 1e6);
  y = top - static_cast<int>(offset);
  return v;
}

}  // namespace graph_detail

int PercentHue(float percent) {
  percent = std::clamp(percent, 0.0f, 100.0f);
  return 120 - static_cast<int>(std::trunc(percent * 1.2f));
}

CellColour ColourFromHsl(double hue, double saturation, double lightness) {
  // The classic two-level HSL model; with lightness 0.7 the low level 2 * 0.7 - 1 is just
  // under 0.4 in double precision, which is why its channels truncate to 101.
  const double high = lightness <= 0.5 ? lightness * (1.0 + saturation) : lightness + saturation - lightness * saturation;
  const double low = 2.0 * lightness - high;
  const auto channel = [&](double h) {
    h = std::fmod(h, 360.0);
    if (h < 0) h += 360.0;
    double value = low;
    if (h < 60.0) value = low + (high - low) * h / 60.0;
    else if (h < 180.0) value = high;
    else if (h < 240.0) value = low + (high - low) * (240.0 - h) / 60.0;
    return static_cast<int>(255.0 * value);
  };
  return {channel(hue + 120.0), channel(hue), channel(hue - 120.0)};
}

CellColour PercentCellColour(std::u16string_view text) {
  // Read like "%f": leading blanks, then as much of a number as there is.
  const std::string narrow = WideString(text.substr(0, std::min<std::size_t>(text.size(), 260))).ToUtf8Bytes();
  float percent = 0.0f;
  const ScopedCNumericLocale c_numbers;
  if (std::sscanf(narrow.c_str(), "%f", &percent) != 1 || std::isnan(percent)) percent = 0.0f;
  return ColourFromHsl(PercentHue(percent), 1.0, 0.7);
}

}  // namespace quillmar
