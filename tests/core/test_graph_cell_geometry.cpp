// Graph points and percent colours of the value table's drawn cells.
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <optional>
#include <vector>

#include "core/graph_cell_geometry.h"

namespace quillmar {
namespace {

// A history given newest first.
auto History(std::vector<double> newest_first) {
  return [values = std::move(newest_first)](std::size_t i) -> std::optional<double> {
    if (i >= values.size()) return std::nullopt;
    return values[i];
  };
}

std::vector<int> Ys(const std::vector<GraphPoint>& points) {
  std::vector<int> ys;
  for (const auto& p : points) ys.push_back(p.y);
  return ys;
}

TEST(GraphPoints, RangeFromTheValuesAlwaysIncludesZero) {
  // One value 50, no alias range: the newest point at the top edge, the rest at the bottom.
  const auto points = ComputeGraphPoints(History({50}), 10, 20, 4, 30, {});
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0].x, 10);
  EXPECT_EQ(points[3].x, 13);
  EXPECT_EQ(Ys(points), (std::vector<int>{50, 50, 50, 20}));

  // All values 0: hi equals lo, every point at the bottom edge.
  EXPECT_EQ(Ys(ComputeGraphPoints(History({0, 0}), 0, 5, 3, 10, {})), (std::vector<int>{15, 15, 15}));

  // Signed values within the data's range: -10 at the bottom, 10 at the top, 0 half way.
  EXPECT_EQ(Ys(ComputeGraphPoints(History({10, 0, -10}), 0, 0, 3, 20, {0, 0, true})),
            (std::vector<int>{20, 10, 0}));
}

TEST(GraphPoints, AliasLimitsClampAndWidthIsCapped) {
  const GraphRange range{0, 100, true};
  EXPECT_EQ(Ys(ComputeGraphPoints(History({-20, 150}), 0, 0, 2, 40, range)), (std::vector<int>{0, 40}));
  const auto wide = ComputeGraphPoints(History({1, 2, 3}), 0, 0, 299, 10, range);
  ASSERT_EQ(wide.size(), 100u);
  EXPECT_EQ(wide.back().x, 99);
  EXPECT_TRUE(ComputeGraphPoints(History({1}), 0, 0, 0, 10, range).empty());
}

TEST(GraphPoints, UnsignedAllOnesUsesTheSignedRangeButUnsignedPlacement) {
  // 0xFFFFFFFF counts as -1 for the range, but is placed as 4294967295 clamped to hi (0).
  const auto points = ComputeGraphPoints(History({-1}), 0, 0, 2, 10, {0, 0, false});
  EXPECT_EQ(Ys(points), (std::vector<int>{0, 0}));  // 0 is hi: both at the top edge
}

// Every point stays inside its cell, also when hi - lo needs more than 32 bits: a REAL
// going from -2.5 to 3.25 read as patterns (0xC0200000 to 0x40500000), alias limits over
// all 32 bits, and typed values with NaN among them.
TEST(GraphPoints, PointsStayInsideTheirCell) {
  const double real_low = static_cast<std::int32_t>(0xC0200000u);  // -2.5 as a signed pattern
  struct Case {
    const char* label;
    std::vector<double> newest_first;
    GraphRange range;
  } cases[] = {
      {"patterns wider than 32 bits", {0x40500000, real_low}, {}},
      {"signed patterns wider than 32 bits", {0x40500000, real_low}, {0, 0, true}},
      {"alias limits over all 32 bits", {0, 5, INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MAX, true}},
      {"unsigned alias limits over all 32 bits", {-1, 5, INT32_MIN}, {INT32_MIN, INT32_MAX, false}},
      {"typed values", {3.25, -2.5, std::numeric_limits<double>::quiet_NaN()}, {0, 0, false, true}},
  };
  constexpr int kTop = 10, kHeight = 20;
  for (const Case& c : cases) {
    for (const auto& point : ComputeGraphPoints(History(c.newest_first), 0, kTop, 4, kHeight, c.range)) {
      EXPECT_GE(point.y, kTop) << c.label;
      EXPECT_LE(point.y, kTop + kHeight) << c.label;
    }
  }
  // As signed patterns 0x40500000 is the top and 0xC0200000 (negative) the bottom.
  EXPECT_EQ(Ys(ComputeGraphPoints(History({0x40500000, real_low}), 0, 0, 2, 10, {0, 0, true})),
            (std::vector<int>{10, 0}));
  // Typed: -2.5 at the bottom, 3.25 at the top, 0 (older than the history) in between.
  EXPECT_EQ(Ys(ComputeGraphPoints(History({3.25, -2.5}), 0, 0, 3, 100, {0, 0, false, true})),
            (std::vector<int>{56, 100, 0}));
}

TEST(PercentColour, HueRampAndChannels) {
  struct Case {
    std::u16string text;
    int hue;
    int red, green, blue;
  } cases[] = {
      {u"0.0%", 120, 101, 255, 101},  {u"50.0%", 60, 255, 255, 101}, {u"100.0%", 0, 255, 101, 101},
      {u"12.5%", 105, 140, 255, 101}, {u"250.0%", 0, 255, 101, 101}, {u"-5%", 120, 101, 255, 101},
      {u"", 120, 101, 255, 101},      {u"abc", 120, 101, 255, 101},
  };
  for (const auto& c : cases) {
    const std::string label(c.text.begin(), c.text.end());
    const CellColour colour = PercentCellColour(c.text);
    EXPECT_EQ(colour.red, c.red) << label;
    EXPECT_EQ(colour.green, c.green) << label;
    EXPECT_EQ(colour.blue, c.blue) << label;
  }
  EXPECT_EQ(PercentHue(12.5f), 105);
  EXPECT_EQ(PercentHue(250.0f), 0);
}

}  // namespace
}  // namespace quillmar
