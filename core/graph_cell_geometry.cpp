// Graph point placement and the percent colour ramp.
#include "core/graph_cell_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "text/c_numeric_locale.h"
#include "text/wide_string.h"

namespace quillmar {

namespace graph_detail {

namespace {

// A value that is no number (a REAL holding NaN or infinity) is drawn as 0.
double Finite(double value) { return std::isfinite(value) ? value : 0.0; }

// EPath rows keep 32-bit patterns; a double from the history holds one exactly.
std::int32_t Pattern(double value) {
  const bool fits = std::isfinite(value) && value >= INT32_MIN && value <= INT32_MAX;
  return fits ? static_cast<std::int32_t>(value) : 0;
}

}  // namespace

double RangeValue(double value, const GraphRange& range) {
  // The range of patterns compares as signed numbers, whatever the signed flag says.
  return range.typed_values ? Finite(value) : static_cast<double>(Pattern(value));
}

double PlacedValue(double value, const GraphRange& range) {
  if (range.typed_values) return Finite(value);
  const std::int32_t pattern = Pattern(value);
  return range.is_signed ? static_cast<double>(pattern)
                         : static_cast<double>(static_cast<std::uint32_t>(pattern));
}

int Place(double value, double lo, double hi, int top, int height) {
  // Limits given the wrong way round leave nothing to scale: every point at the bottom.
  if (!(hi > lo)) return top + height;
  // The span is taken as it is, not as a 32-bit difference: hi - lo of two 32-bit numbers
  // may need 33 bits, and a wrapped span would put the point far outside its cell.
  const double v = std::clamp(value, lo, hi);
  const double offset = std::trunc(((v - hi) / (hi - lo)) * height);
  return top - static_cast<int>(std::clamp(offset, -static_cast<double>(height), 0.0));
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
