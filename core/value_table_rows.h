// The value table's rows between refreshes: what the last refresh saw of each entry, and the
// texts formatted from that only once something asks for them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/value_column.h"
#include "core/value_decoding.h"
#include "core/value_export.h"

namespace quillmar {

class ValueTableRows {
 public:
  std::size_t size() const { return rows_.size(); }
  // New rows start empty; rows past `count` go.
  void Resize(std::size_t count) { rows_.resize(count); }

  // Keeps what the refresh left in the entry, its alias and percentage; true when any of it
  // differs from the last refresh (or a cell of the row took a typed text since). The row's
  // texts are formatted again when next asked for.
  bool Take(std::size_t row, const AddressEntry& entry, bool epath_form, const AliasData& alias,
            double percent, EPathByteOrder order);
  // A cell of the row shows a typed text; the next Take reports the row as changed, so that
  // the refreshed texts replace it.
  void MarkEdited(std::size_t row) { rows_[row].edited = true; }

  bool ReadSucceeded(std::size_t row) const { return rows_[row].snapshot.read_status == 1; }
  // Why the row's last read or write ended as it did.
  const DeviceOutcome& Outcome(std::size_t row) const { return rows_[row].snapshot.outcome; }
  // The text of `column` as the last refresh saw it (the Graph column has none).
  const WideString& CellText(std::size_t row, int column);
  // The texts that leave the program with saving and logging.
  ValueRowTexts ExportTexts(std::size_t row);
  // The lines of the Meaning cell's tooltip (fields of a structure, members of an assembly).
  const WideString& MeaningDetail(std::size_t row);

  // What the selected device's description adds to the standard objects (null: nothing);
  // every row's texts are formatted again when next asked for.
  void SetMeanings(std::shared_ptr<const MeaningSource> meanings);
  const MeaningSource* meanings() const { return meanings_.get(); }

 private:
  struct Row {
    RowSnapshot snapshot;
    DecodedRow texts;
    bool formatted = false;
    bool edited = false;
  };

  const DecodedRow& Texts(std::size_t row);

  std::vector<Row> rows_;
  std::shared_ptr<const MeaningSource> meanings_;
};

}  // namespace quillmar
