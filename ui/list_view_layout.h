// The stored column layout of a list view: display order and 96-DPI widths as one byte block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillmar::ui {

struct ColumnLayout {
  std::vector<int> order;   // the column index shown at each position
  std::vector<int> widths;  // width of columns 0 to N-1 in pixels at 96 DPI
};

// The size of a block for `column_count` columns: each stores two signed 32-bit numbers, its
// order entry and its width. Owners that check a stored block's size before it reaches the
// list take it from here.
inline constexpr std::size_t kColumnLayoutBytesPerColumn = 8;
constexpr std::size_t ColumnLayoutSize(std::size_t column_count) {
  return kColumnLayoutBytesPerColumn * column_count;
}

// 2 x N signed 32-bit little-endian numbers: the N order entries, then the N widths.
// Empty when the two lists differ in length or are empty.
std::vector<std::uint8_t> EncodeColumnLayout(const ColumnLayout& layout);

// Reads a block made for exactly `column_count` columns. A block of any other size, or one
// whose order is not a permutation of the columns, is refused (false).
bool DecodeColumnLayout(std::span<const std::uint8_t> block, int column_count, ColumnLayout* layout);

// A block stored when the list had `stored_count` columns, for a list that has gained
// columns since: the stored columns keep their order and widths, and the new ones follow
// at the end at `new_widths` (one per new column). Empty when the block cannot be read.
std::vector<std::uint8_t> WidenColumnLayout(std::span<const std::uint8_t> block, int stored_count,
                                            std::span<const int> new_widths);

}  // namespace quillmar::ui
