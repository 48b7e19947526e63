// Encoding and decoding of the stored column layout block.
#include "ui/list_view_layout.h"

#include <cstddef>

namespace quillmar::ui {

namespace {

constexpr std::size_t kFieldSize = 4;

void PutInt32(std::vector<std::uint8_t>& out, int value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < kFieldSize; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// Reads field `index` of the block; the caller has checked the block's size.
int GetInt32(std::span<const std::uint8_t> block, std::size_t index) {
  std::span<const std::uint8_t> field = block.subspan(index * kFieldSize, kFieldSize);
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < kFieldSize; ++i) bits |= static_cast<std::uint32_t>(field[i]) << (8 * i);
  return static_cast<int>(bits);
}

}  // namespace

std::vector<std::uint8_t> EncodeColumnLayout(const ColumnLayout& layout) {
  std::vector<std::uint8_t> block;
  if (layout.order.empty() || layout.order.size() != layout.widths.size()) return block;
  block.reserve(2 * kFieldSize * layout.order.size());
  for (int position : layout.order) PutInt32(block, position);
  for (int width : layout.widths) PutInt32(block, width);
  return block;
}

bool DecodeColumnLayout(std::span<const std::uint8_t> block, int column_count, ColumnLayout* layout) {
  if (column_count <= 0 || !layout) return false;
  const auto count = static_cast<std::size_t>(column_count);
  if (block.size() != 2 * kFieldSize * count) return false;
  ColumnLayout read;
  std::vector<bool> seen(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    const int column = GetInt32(block, i);
    // A damaged order would hide or duplicate columns: refuse it as a whole.
    if (column < 0 || column >= column_count || seen[static_cast<std::size_t>(column)]) return false;
    seen[static_cast<std::size_t>(column)] = true;
    read.order.push_back(column);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const int width = GetInt32(block, count + i);
    read.widths.push_back(width < 0 ? 0 : width);
  }
  *layout = std::move(read);
  return true;
}

std::vector<std::uint8_t> WidenColumnLayout(std::span<const std::uint8_t> block, int stored_count,
                                            std::span<const int> new_widths) {
  ColumnLayout layout;
  if (!DecodeColumnLayout(block, stored_count, &layout)) return {};
  int column = stored_count;
  for (const int width : new_widths) {
    layout.order.push_back(column++);
    layout.widths.push_back(width);
  }
  return EncodeColumnLayout(layout);
}

}  // namespace quillmar::ui
