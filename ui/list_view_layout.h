// The stored column layout of a list view: display order and 96-DPI widths as one byte block.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quillmar::ui {

struct ColumnLayout {
  std::vector<int> order;   // the column index shown at each position
  std::vector<int> widths;  // width of columns 0 to N-1 in pixels at 96 DPI
};

// 2 x N signed 32-bit little-endian numbers: the N order entries, then the N widths.
// Empty when the two lists differ in length or are empty.
std::vector<std::uint8_t> EncodeColumnLayout(const ColumnLayout& layout);

// Reads a block made for exactly `column_count` columns. A block of any other size, or one
// whose order is not a permutation of the columns, is refused (false).
bool DecodeColumnLayout(std::span<const std::uint8_t> block, int column_count, ColumnLayout* layout);

}  // namespace quillmar::ui
