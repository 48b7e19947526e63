// Formatting of an I/O connection's input bytes into value table rows.
#include "core/io_input_rows.h"

namespace quillmar {

void IoInputRows::Update(std::span<const std::uint8_t> data) {
  if (data.size() != size_ || rows_.empty()) {
    rows_.clear();
    size_ = data.size();
    for (std::size_t offset = 0; offset < size_; offset += 2) {
      Row row;
      row.offset = offset;
      rows_.push_back(std::move(row));
    }
  }
  for (Row& row : rows_) {
    const std::size_t width = row.offset + 1 < data.size() ? 2 : 1;
    std::uint32_t raw = data[row.offset];
    if (width == 2) raw |= static_cast<std::uint32_t>(data[row.offset + 1]) << 8;
    row.texts = DecodedRow{};
    row.texts.size.Format(u"%u", static_cast<unsigned>(width));
    FormatValue(ElementValue{raw, width, false}, row.texts);
    if (row.offset % 4 == 0 && row.offset + 4 <= data.size()) {
      DecodedRow dword;
      const std::uint32_t bits = raw | static_cast<std::uint32_t>(data[row.offset + 2]) << 16 |
                                 static_cast<std::uint32_t>(data[row.offset + 3]) << 24;
      FormatValue(ElementValue{bits, 4, false}, dword);
      row.texts.float_text = dword.float_text;
    }
    row.texts.value = static_cast<double>(raw);
    row.history.push_back(row.texts.value);
    if (row.history.size() > kHistory) row.history.pop_front();
  }
}

}  // namespace quillmar
