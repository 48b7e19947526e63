// Turning the text typed into a value cell into the bytes of a write.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/epath_byte_order.h"
#include "core/status_message.h"
#include "core/value_column.h"
#include "core/write_sink.h"

namespace quillmar {

class Request;

// Hex reads like "%x" (an optional "0x"), Dec like "%u" (a minus gives the two's
// complement), Float like "%f" and yields the pattern of the single-precision number.
// Nothing when the text does not start with a number or the column takes none.
std::optional<std::uint32_t> ParseCellValue(ValueColumn column, std::u16string_view text);

// The bytes of a hex dump as the Hex column shows it: pairs of hexadecimal digits, with
// blanks and dashes anywhere ignored. Nothing when another character or an odd number of
// digits is typed.
std::optional<ByteBuffer> ParseHexDump(std::u16string_view text);

// Turns the text typed into a value cell of entry `row` into a write and hands it to the
// sink, under the request lock. EPath rows of 1, 2 or 4 bytes take a number, as wide as
// the last answer, in `order`; longer (or 3-byte) rows take a hex dump in the Hex column,
// exactly as many bytes as the last answer held. Tag rows take a number: the answer's type
// code, an element count of 1 and the value, little-endian.
// Nothing when the write was queued; otherwise the message that says why it was not.
std::optional<StatusMessage> WriteCellText(Request& request, std::uint32_t row, ValueColumn column,
                                           std::u16string_view text, EPathByteOrder order, WriteSink& sink);

// Why `text` is no single number of the CIP type `type_code` (BOOL, SINT, INT, DINT: a decimal
// integer within the type's range; REAL: a number within single precision); nothing when it is
// one. For a value whose type is known before any cell shows it.
std::optional<StatusMessage> CheckTypedNumber(std::uint16_t type_code, std::u16string_view text);

}  // namespace quillmar
