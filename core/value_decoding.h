// Turning an address entry's answer into the texts and the value of its table row.
#pragma once

#include <cstdint>
#include <span>

#include "core/address_entry.h"
#include "core/alias_store_record.h"
#include "core/epath_byte_order.h"
#include "eip/library/cip_data_types.h"
#include "support/wide_string.h"

namespace quillmar {

// One decoded number: raw 32-bit pattern, width in bytes (1, 2 or 4; anything else means
// that there is no number) and whether it is signed.
struct ElementValue {
  std::uint32_t raw = 0;
  std::uint64_t width = 0;
  bool is_signed = false;
};

// The texts of one row of the value table and its numeric value.
struct DecodedRow {
  WideString name;
  WideString size;
  WideString hex;
  WideString dec;
  WideString float_text;
  WideString bin;
  WideString percent;
  WideString minimum;
  WideString maximum;
  double value = 0.0;  // feeds the history, the extremes, the percentage and the graph
};

// The data type of a tag answer when the value table decodes it (BOOL, SINT, INT, DINT and
// REAL); nullptr for any other type code. The cells of other types stay empty and take no
// writes, even of types that would fit the 32 bits of a cell.
const CipDataType* DecodedTagType(std::uint16_t type_code);

// Fills the row from the entry and its alias data; for an entry with read status 1 also
// pushes the row value into the entry's history and widens its observed extremes. Called
// with the request lock held.
//
// In tag form an element is shown only when all its bytes are in the answer: a last
// element cut short by the device is left out of the columns (the Size column still
// tells the real length), and an answer without one whole element decodes like an answer
// with an unknown type code.
// EPath answers of 1, 2 or 4 bytes are read in `order`.
void DecodeRow(AddressEntry& entry, bool epath_form, const AliasData& alias, DecodedRow& row,
               EPathByteOrder order = EPathByteOrder::kMostSignificantFirst);

// Appends the Hex, Dec, Float and Bin texts of one element to the row, each after ", "
// when its column already holds text.
void FormatValue(const ElementValue& value, DecodedRow& row);

// Appends bytes as one line of upper-case hexadecimal pairs: "-" after the 4th, 8th and
// 12th byte of each 16, two blanks after the 16th, one blank otherwise.
void AppendHexDump(std::span<const std::uint8_t> bytes, WideString& text);

}  // namespace quillmar
