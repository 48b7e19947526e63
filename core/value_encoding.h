// Turning a number typed into a value cell into the bytes of a write.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/value_column.h"
#include "core/write_sink.h"

namespace quillmar {

class Request;

// Hex reads like "%x" (an optional "0x"), Dec like "%u" (a minus gives the two's
// complement), Float like "%f" and yields the pattern of the single-precision number.
// Nothing when the text does not start with a number or the column takes none.
std::optional<std::uint32_t> ParseCellValue(ValueColumn column, std::u16string_view text);

// Builds the write data of entry `row` from `value` under the request lock and hands the
// row to the sink. EPath form: as wide as the last answer, most significant byte first.
// Tag form: the answer's type code, an element count of 1 and the value, little-endian.
// Returns the sink's result, or 0 when the row or its width or type allows no write.
int EncodeWrite(Request& request, std::uint32_t row, std::uint32_t value, WriteSink& sink);

}  // namespace quillmar
