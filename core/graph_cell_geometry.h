// What the Graph and Percent cells of the value table show: the points of the recent-values
// line and the background colour of a percentage.
#pragma once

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
};

// The line is at most this many points wide.
constexpr int kMaxGraphPoints = 100;

// Points for a cell whose line starts at (left, top) and is `height` high. `newest` gives
// the i-th newest raw value (0 is the newest) or nothing past the end of the history.
// The newest value lands at the right end; points older than the history keep the value 0.
// `count` points are placed (at most 100); the upper limit is drawn at the top edge.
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
double Place(std::int32_t raw, const GraphRange& range, std::int32_t lo, std::int32_t hi, int top, int height,
             int& y);
}

template <typename NewestValue>
std::vector<GraphPoint> ComputeGraphPoints(NewestValue newest, int left, int top, int count, int height,
                                           const GraphRange& range) {
  if (count <= 0) return {};
  if (count > kMaxGraphPoints) count = kMaxGraphPoints;
  std::vector<std::int32_t> values(static_cast<std::size_t>(count), 0);
  std::int32_t lo = range.minimum;
  std::int32_t hi = range.maximum;
  const bool from_data = lo == 0 && hi == 0;
  for (int i = 0; i < count; ++i) {
    const std::optional<std::int32_t> value = newest(static_cast<std::size_t>(i));
    if (!value) break;
    values[static_cast<std::size_t>(count - 1 - i)] = *value;
    if (from_data) {
      // The range compares as signed numbers, whatever the signed flag says.
      lo = std::min(lo, *value);
      hi = std::max(hi, *value);
    }
  }
  std::vector<GraphPoint> points(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    points[static_cast<std::size_t>(i)].x = left + i;
    graph_detail::Place(values[static_cast<std::size_t>(i)], range, lo, hi, top, height,
                        points[static_cast<std::size_t>(i)].y);
  }
  return points;
}

}  // namespace quillmar
