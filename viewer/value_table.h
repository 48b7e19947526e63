// The value table: one row per address entry with its decoded texts, a graph of recent values,
// its percentage and alias; editing a value cell writes to the device, editing an alias renames.
#pragma once

#include <functional>
#include <optional>

#include "core/alias_store.h"
#include "core/epath_byte_order.h"
#include "core/request.h"
#include "core/value_column.h"
#include "core/value_export.h"
#include "core/value_table_rows.h"
#include "core/viewer_options.h"
#include "core/write_sink.h"
#include "resources/resource_text_source.h"
#include "ui/list_view.h"

namespace quillmar {

// Row icons.
constexpr int kReadSucceededIcon = 115;
constexpr int kReadFailedIcon = 132;
constexpr int kAnswerOverdueIcon = 109;

class ValueTable {
 public:
  // EPath answers are shown and EPath values written in the options' byte order, from the next
  // refresh and edit on.
  ValueTable(Request& request, AliasStore& aliases, ValueLog& log, WriteSink& writes,
             const ViewerOptions& options)
      : request_(request), aliases_(aliases), log_(log), writes_(writes), options_(options) {}

  // Columns, styles, row icons and callbacks.
  void Attach(ui::ListView& list, ResourceTextSource& texts);

  // Takes every entry's answer into its history, extremes and percentage, and tells the list
  // which rows changed; their texts are formatted when the list draws or reads them. Each
  // row also goes to the value log with `now`. The rows are rebuilt only when their number
  // changed, and the selection then follows the entry index. True when any row's read failed.
  bool RefreshTable(const LocalTime& now);

  // The name and reason of the first row whose last read or write failed, as the last
  // refresh saw it: "100/1/9: CIP status 0x14 Attribute not supported"; empty when none did.
  WideString FirstFailure();
  // Rows from entry `first` on have not answered in this cycle although they should have:
  // they show the waiting icon in place of the last cycle's until the next refresh.
  // `since` says on their tooltip since when the answer is awaited ("Waiting for the answer
  // since 18:30:12").
  void MarkOverdue(std::uint32_t first, WideString since = {});
  void ClearOverdue();
  bool IsOverdue(std::uint32_t entry) const { return entry >= overdue_from_; }

  // Min and Max of the entry start again from the value now shown.
  void ResetExtremes(std::uint32_t entry);

  // The texts of row `row` as displayed (for saving), or none past the last row.
  std::optional<ValueRowTexts> RowTexts(std::size_t row) const;

  // Callbacks of the list (public for the list's function pointers). A double-click on a
  // cell begins its edit.
  static void OnDoubleClick(int row, int column, std::uint32_t item_data, void* user);
  static void OnDisplayInfo(int row, int column, std::uint32_t item_data, WideString* text, int* image,
                            void* user);
  static int BeginCellEdit(ui::ListView* list, int row, int column, std::uint32_t item_data,
                           const WideString* text, void* user);
  static int EndCellEdit(ui::ListView* list, int row, int column, std::uint32_t item_data,
                         const WideString* text, void* user);
  static int CustomDraw(ui::CustomDrawRequest* request, void* user);
  // A failed row says why on its icon and Name cell.
  static int ToolTip(int row, int column, std::uint32_t item_data, WideString* text, void* user);

  // `user_edit` runs when the user opens a cell's editor by a double-click; `edit_closed`
  // whenever an editor closes, with its text taken or not.
  void SetEditHooks(std::function<void()> user_edit, std::function<void()> edit_closed) {
    user_edit_ = std::move(user_edit);
    edit_closed_ = std::move(edit_closed);
  }

  // What the selected device's data sheet adds to the standard objects (null: nothing).
  void SetMeanings(std::shared_ptr<const MeaningSource> meanings);

 private:
  void DrawGraph(ui::CustomDrawRequest& request);
  void RebuildRows(std::size_t count);
  int AcceptCellText(std::uint32_t item_data);
  void ReopenEditor(ui::ListView* list, int row, int column, std::uint32_t item_data,
                    const WideString& typed);

  Request& request_;
  AliasStore& aliases_;
  ValueLog& log_;
  WriteSink& writes_;
  const ViewerOptions& options_;
  ui::ListView* list_ = nullptr;
  ResourceTextSource* texts_ = nullptr;
  int succeeded_image_ = ui::kNoImage;
  int failed_image_ = ui::kNoImage;
  int overdue_image_ = ui::kNoImage;
  std::uint32_t overdue_from_ = UINT32_MAX;
  WideString overdue_since_;
  std::function<void()> user_edit_;
  std::function<void()> edit_closed_;
  WideString opened_text_;  // the text of the cell whose editor is open
  ValueTableRows rows_;     // by entry index, which is each list row's item data
};

}  // namespace quillmar
