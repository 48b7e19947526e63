// Encoding and decoding of the stored column layout block.
#include "ui/list_view_layout.h"

#include <cstddef>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"

namespace quillmar::ui {

std::vector<std::uint8_t> EncodeColumnLayout(const ColumnLayout& layout) {
  if (layout.order.empty() || layout.order.size() != layout.widths.size()) return {};
  ByteWriter block;
  for (int position : layout.order) block.u32le(static_cast<std::uint32_t>(position));
  for (int width : layout.widths) block.u32le(static_cast<std::uint32_t>(width));
  return block.take();
}

bool DecodeColumnLayout(std::span<const std::uint8_t> block, int column_count, ColumnLayout* layout) {
  if (column_count <= 0 || !layout) return false;
  const auto count = static_cast<std::size_t>(column_count);
  if (block.size() != ColumnLayoutSize(count)) return false;
  ByteReader reader(block);
  ColumnLayout read;
  std::vector<bool> seen(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    const auto column = static_cast<int>(reader.u32le());
    // A damaged order would hide or duplicate columns: refuse it as a whole.
    if (column < 0 || column >= column_count || seen[static_cast<std::size_t>(column)]) return false;
    seen[static_cast<std::size_t>(column)] = true;
    read.order.push_back(column);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const auto width = static_cast<int>(reader.u32le());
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
