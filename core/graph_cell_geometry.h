// What the Graph and Percent cells of the value table show: the points of the recent-values
// line and the background colour of a percentage.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillmar {

struct GraphPoint {
  int x = 0;
  int y = 0;
};

struct CellColour {
  int red = 0;
  int green = 0;
  int blue = 0;
};

struct GraphRange {
  std::int32_t minimum = 0;  // alias limits; both 0: the range comes from the values
  std::int32_t maximum = 0;
  bool is_signed = false;
  // False: the values are 32-bit patterns (EPath rows), compared as signed numbers for the
  // range and placed as signed or unsigned by `is_signed`. True: they are the numbers
  // themselves (tag rows, whose data type says what they mean).
  bool typed_values = false;
};

// The line is at most this many points wide.
constexpr int kMaxGraphPoints = 100;

// Points for a cell whose line starts at (left, top) and is `height` high. `newest` gives
// the i-th newest value (0 is the newest) or nothing past the end of the history.
// The newest value lands at the right end; points older than the history keep the value 0.
// `count` points are placed (at most 100); the upper limit is drawn at the top edge and the
// lower one at top + height, and no point ever lies outside these two.
template <typename NewestValue>
std::vector<GraphPoint> ComputeGraphPoints(NewestValue newest, int left, int top, int count, int height,
                                           const GraphRange& range);

// Hue in degrees for a percentage: 120 (green) at 0 % down to 0 (red) at 100 %.
int PercentHue(float percent);
// The background colour of a Percent cell from its text ("%.1f%%"); text that does not
// start with a number counts as 0 %.
CellColour PercentCellColour(std::u16string_view text);
// Hue (degrees), saturation and lightness (0 to 1) to 8-bit channels, each truncated.
CellColour ColourFromHsl(double hue, double saturation, double lightness);

// --- implementation of the template ---
namespace graph_detail {
// The number a history value stands for in the range, and where it is placed.
double RangeValue(double value, const GraphRange& range);
double PlacedValue(double value, const GraphRange& range);
int Place(double value, double lo, double hi, int top, int height);
}  // namespace graph_detail

template <typename NewestValue>
std::vector<GraphPoint> ComputeGraphPoints(NewestValue newest, int left, int top, int count, int height,
                                           const GraphRange& range) {
  if (count <= 0) return {};
  if (count > kMaxGraphPoints) count = kMaxGraphPoints;
  std::vector<double> values(static_cast<std::size_t>(count), 0.0);
  double lo = range.minimum;
  double hi = range.maximum;
  const bool from_data = range.minimum == 0 && range.maximum == 0;
  for (int i = 0; i < count; ++i) {
    const std::optional<double> value = newest(static_cast<std::size_t>(i));
    if (!value) break;
    values[static_cast<std::size_t>(count - 1 - i)] = *value;
    if (from_data) {
      lo = std::min(lo, graph_detail::RangeValue(*value, range));
      hi = std::max(hi, graph_detail::RangeValue(*value, range));
    }
  }
  std::vector<GraphPoint> points(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    points[static_cast<std::size_t>(i)].x = left + i;
    points[static_cast<std::size_t>(i)].y = graph_detail::Place(
        graph_detail::PlacedValue(values[static_cast<std::size_t>(i)], range), lo, hi, top, height);
  }
  return points;
}

}  // namespace quillmar
