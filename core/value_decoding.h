// Turning an address entry's answer into the texts and the value of its table row.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/address_entry.h"
#include "core/alias_store_record.h"
#include "core/attribute_meaning.h"
#include "core/epath_byte_order.h"
#include "eip/library/api/cip_data_types.h"
#include "text/wide_string.h"

namespace quillmar {

// One decoded number: raw pattern (32 bits, sign-extended to 32 for signed widths 1 and 2;
// 64 bits for width 8), width in bytes (1, 2, 4 or 8; anything else means that there is no
// number), whether it is signed, and whether an 8-byte pattern is an LREAL.
struct ElementValue {
  std::uint64_t raw = 0;
  std::uint64_t width = 0;
  bool is_signed = false;
  bool is_double = false;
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
  WideString meaning;         // the attribute's name and its value decoded by type
  WideString meaning_detail;  // one line per field or member, for the Meaning cell's tooltip
  double value = 0.0;         // feeds the history, the extremes, the percentage and the graph
};

// The data type of a tag answer when the value table decodes it: every elementary type of
// the data type table (integers, bit strings, REAL and LREAL); nullptr for any other type
// code. Those rows, and structures, show their bytes as a hex dump instead.
const CipDataType* DecodedTagType(std::uint16_t type_code);

// The numbers a refresh takes from every row's answer, whether the row is shown or not.
struct RowStatistics {
  double value = 0.0;    // the row value that went into the history and the extremes
  double percent = 0.0;  // of the alias range, or else of the observed extremes
};

// For an entry with read status 1: pushes the row value into the entry's history and
// widens its observed extremes. Nothing changes for a failed read. Called with the request
// lock held.
//
// In tag form an element counts only when all its bytes are in the answer, and the first
// element is the row value. EPath answers of 1, 2 or 4 bytes are read in `order`, also for
// attributes whose data type is known: their typed number is the Meaning column's, while the
// row value is the number the Dec column shows.
RowStatistics UpdateRowStatistics(AddressEntry& entry, bool epath_form, const AliasData& alias,
                                  EPathByteOrder order = EPathByteOrder::kMostSignificantFirst);

// What the texts of a row are made from, kept as a refresh left them so that the texts can be
// formatted later, when they are first shown, and still say what that refresh saw.
struct RowSnapshot {
  bool epath_form = true;
  EPathByteOrder byte_order = EPathByteOrder::kMostSignificantFirst;
  std::uint32_t service = 0;
  std::uint32_t class_id = 0;
  std::uint32_t instance = 0;
  std::uint32_t attribute = 0;
  WideString tag_name;
  std::int32_t read_status = 0;
  DeviceOutcome outcome;
  ByteBuffer response;
  double minimum = 0.0;
  double maximum = 0.0;
  double percent = 0.0;
  AliasData alias;
  // What the device's description adds to the standard objects; set by the owner of the
  // snapshot, not by Take, and kept alive by it.
  const MeaningSource* meanings = nullptr;

  // Copies what differs from the entry, its alias and the percentage of the refresh; true
  // when anything did.
  bool Take(const AddressEntry& entry, bool epath, const AliasData& alias_data, double percent_now,
            EPathByteOrder order);
};

// The place of an array element without a Float text, in a Float column where others have one.
inline constexpr std::u16string_view kNoFloatPlace = u"-";

// The texts of the row (its value stays 0). In tag form an element is shown only when all
// its bytes are in the answer: a last element cut short by the device is left out of the
// columns (the Size column still tells the real length), and an answer without one whole
// element decodes like an answer with an unknown type code.
void FormatRowTexts(const RowSnapshot& snapshot, DecodedRow& row);

// Both steps at once: the statistics of the entry, then the texts of the row and its value.
void DecodeRow(AddressEntry& entry, bool epath_form, const AliasData& alias, DecodedRow& row,
               EPathByteOrder order = EPathByteOrder::kMostSignificantFirst,
               const MeaningSource* meanings = nullptr);

// The numbers a row's answer holds, for output that carries values rather than cell texts:
// an EPath answer's typed number where the attribute's numeric type is known, else its number
// of 1, 2 or 4 bytes read in `order` (none for other lengths); in tag form every whole element
// of a decoded type, a REAL as its floating-point value (not finite ones too: the reader decides
// what to do with them). Empty for a failed read.
std::vector<double> RowNumbers(const AddressEntry& entry, bool epath_form, const AliasData& alias,
                               EPathByteOrder order = EPathByteOrder::kMostSignificantFirst,
                               const MeaningSource* meanings = nullptr);

// Appends the Hex, Dec, Float and Bin texts of one element to the row, each after ", "
// when its column already holds text.
void FormatValue(const ElementValue& value, DecodedRow& row);

// Appends bytes as one line of upper-case hexadecimal pairs: "-" after the 4th, 8th and
// 12th byte of each 16, two blanks after the 16th, one blank otherwise.
void AppendHexDump(std::span<const std::uint8_t> bytes, WideString& text);

}  // namespace quillmar
