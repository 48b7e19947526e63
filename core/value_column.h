// The columns of the value table: one list that the view, the editing code and the tests all read.
#pragma once

#include <array>

#include "resources/string_table.h"

namespace quillmar {

enum ValueColumn : int {
  kNameColumn,
  kSizeColumn,
  kHexColumn,
  kDecColumn,
  kFloatColumn,
  kBinColumn,
  kGraphColumn,
  kPercentColumn,
  kMinColumn,
  kMaxColumn,
  kAliasColumn,
  // Added after the columns that saved layouts already know, so that their order stays valid.
  kMeaningColumn,
  kValueColumnCount,
};

enum class ColumnAlignment { kLeft, kRight, kCenter };

// What an edit of a cell in the column does.
enum class ColumnEditing {
  kNone,        // the cell cannot be edited
  kWriteValue,  // the typed number is written to the device
  kRenameAlias, // the text becomes the address's alias
};

struct ValueColumnInfo {
  ValueColumn id;
  unsigned title_text_id;
  ColumnAlignment alignment;
  int default_width;  // at 96 DPI
  ColumnEditing editing;
};

// The table stays aligned as columns.
// clang-format off
inline constexpr std::array<ValueColumnInfo, kValueColumnCount> kValueColumns = {{
    // Narrow enough that the Meaning column starts within a first window on a common screen;
    // the columns that vary most with the request fit their texts once it has answered.
    {kNameColumn,    kTextName,       ColumnAlignment::kLeft,   160, ColumnEditing::kNone},
    {kSizeColumn,    kTextSize,       ColumnAlignment::kRight,   60, ColumnEditing::kNone},
    {kHexColumn,     kTextValueHex,   ColumnAlignment::kRight,  100, ColumnEditing::kWriteValue},
    {kDecColumn,     kTextValueDec,   ColumnAlignment::kRight,  100, ColumnEditing::kWriteValue},
    {kFloatColumn,   kTextValueFloat, ColumnAlignment::kRight,  100, ColumnEditing::kWriteValue},
    {kBinColumn,     kTextValueBin,   ColumnAlignment::kRight,  160, ColumnEditing::kNone},
    {kGraphColumn,   kTextGraph,      ColumnAlignment::kCenter,  80, ColumnEditing::kNone},
    {kPercentColumn, kTextPercent,    ColumnAlignment::kCenter,  80, ColumnEditing::kNone},
    {kMinColumn,     kTextMin,        ColumnAlignment::kRight,   80, ColumnEditing::kNone},
    {kMaxColumn,     kTextMax,        ColumnAlignment::kRight,   80, ColumnEditing::kNone},
    {kAliasColumn,   kTextAlias,      ColumnAlignment::kLeft,   100, ColumnEditing::kRenameAlias},
    {kMeaningColumn, kTextMeaning,    ColumnAlignment::kLeft,   250, ColumnEditing::kNone},
}};
// clang-format on

// The number of columns before the Meaning column came: a layout stored with this many
// columns is still read.
inline constexpr int kValueColumnCountBeforeMeaning = kMeaningColumn;

// The row of `column`, or the Name column's row for a number outside the table, which
// takes no edits.
constexpr const ValueColumnInfo& ValueColumnAt(int column) {
  for (const ValueColumnInfo& info : kValueColumns) {
    if (info.id == column) return info;
  }
  return kValueColumns[kNameColumn];
}

// The table is indexed by column id.
static_assert([] {
  for (int i = 0; i < kValueColumnCount; ++i) {
    if (kValueColumns[static_cast<std::size_t>(i)].id != i) return false;
  }
  return true;
}());

}  // namespace quillmar
