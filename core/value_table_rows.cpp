// Keeping each row's snapshot and formatting its texts on first use.
#include "core/value_table_rows.h"

namespace quillmar {

namespace {

// Lives as long as the program, so CellText can return a reference to it for columns without a
// text.
const WideString kNoText;

}  // namespace

bool ValueTableRows::Take(std::size_t row, const AddressEntry& entry, bool epath_form, const AliasData& alias,
                          double percent, EPathByteOrder order) {
  Row& kept = rows_[row];
  // Set on every refresh, so that rows added by Resize after the last SetMeanings get the source
  // too.
  kept.snapshot.meanings = meanings_.get();
  // The snapshot's Take must stay on the left of ||: with `edited` first, an edited row would skip
  // it and keep its old values.
  const bool changed = kept.snapshot.Take(entry, epath_form, alias, percent, order) || kept.edited;
  kept.edited = false;
  if (changed) kept.formatted = false;
  return changed;
}

// The reference points into `rows_`: a Resize may invalidate it, and formatting the row again
// changes the text behind it.
const DecodedRow& ValueTableRows::Texts(std::size_t row) {
  Row& kept = rows_[row];
  if (!kept.formatted) {
    FormatRowTexts(kept.snapshot, kept.texts);
    kept.formatted = true;
  }
  return kept.texts;
}

const WideString& ValueTableRows::CellText(std::size_t row, int column) {
  // The alias is kept in the snapshot as text, so asking for it formats nothing.
  if (column == kAliasColumn) return rows_[row].snapshot.alias.text;
  const DecodedRow& texts = Texts(row);
  switch (column) {
    case kNameColumn:
      return texts.name;
    case kSizeColumn:
      return texts.size;
    case kHexColumn:
      return texts.hex;
    case kDecColumn:
      return texts.dec;
    case kFloatColumn:
      return texts.float_text;
    case kBinColumn:
      return texts.bin;
    case kPercentColumn:
      return texts.percent;
    case kMinColumn:
      return texts.minimum;
    case kMaxColumn:
      return texts.maximum;
    case kMeaningColumn:
      return texts.meaning;
    default:
      return kNoText;
  }
}

ValueRowTexts ValueTableRows::ExportTexts(std::size_t row) {
  const DecodedRow& texts = Texts(row);
  return {texts.name, texts.hex, texts.float_text, rows_[row].snapshot.alias.text};
}

const WideString& ValueTableRows::MeaningDetail(std::size_t row) {
  return Texts(row).meaning_detail;
}

void ValueTableRows::SetMeanings(std::shared_ptr<const MeaningSource> meanings) {
  // The snapshots hold plain pointers that do not own the source. The assignment may destroy the
  // old one, so every row gets the new pointer in the same call.
  meanings_ = std::move(meanings);
  for (Row& kept : rows_) {
    kept.snapshot.meanings = meanings_.get();
    kept.formatted = false;
  }
}

}  // namespace quillmar
