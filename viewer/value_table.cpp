// Filling, editing and drawing the value table.
#include "viewer/value_table.h"

#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QPalette>
#include <QTreeView>

#include "core/graph_cell_geometry.h"
#include "core/outcome_text.h"
#include "core/value_decoding.h"
#include "core/value_encoding.h"
#include "resources/string_table.h"
#include "text/qt_text.h"

namespace quillmar {

namespace {

int ListAlignment(ColumnAlignment alignment) {
  switch (alignment) {
    case ColumnAlignment::kLeft: return ui::kColumnLeft;
    case ColumnAlignment::kRight: return ui::kColumnRight;
    case ColumnAlignment::kCenter: return ui::kColumnCenter;
  }
  return ui::kColumnLeft;
}

const QColor kGraphPen(0x82, 0x82, 0x82);
const QColor kOddRowBackground(0xEC, 0xEC, 0xEC);

}  // namespace

void ValueTable::Attach(ui::ListView& list, ResourceTextSource& texts) {
  list_ = &list;
  texts_ = &texts;
  list.SetExtendedStyle(
      ui::kListExFullRowSelect | ui::kListExHeaderDragDrop | ui::kListExLabelTip | ui::kListExDoubleBuffer,
      ui::kListExFullRowSelect | ui::kListExHeaderDragDrop | ui::kListExLabelTip | ui::kListExDoubleBuffer);
  for (const ValueColumnInfo& column : kValueColumns) {
    WideString header;
    texts.LoadResourceText(column.title_text_id, &header);
    list.InsertColumn(header.view(), column.id, column.default_width, ListAlignment(column.alignment));
  }
  succeeded_image_ = list.AddIcon(kReadSucceededIcon);
  failed_image_ = list.AddIcon(kReadFailedIcon);
  overdue_image_ = list.AddIcon(kAnswerOverdueIcon);
  list.SetCallbacks({.double_click = &ValueTable::OnDoubleClick,
                     .custom_draw = &ValueTable::CustomDraw,
                     .display_info = &ValueTable::OnDisplayInfo,
                     .tool_tip = &ValueTable::ToolTip,
                     .user = this});
  list.SetEditCallbacks(
      {.begin_edit = &ValueTable::BeginCellEdit, .end_edit = &ValueTable::EndCellEdit, .user = this});
}

bool ValueTable::RefreshTable(const LocalTime& now) {
  if (list_ == nullptr) return false;
  overdue_from_ = UINT32_MAX;
  // Rows that changed, as runs of consecutive rows: the list hears of each run at once.
  std::vector<std::pair<int, int>> changed_runs;
  bool any_failed = false;
  std::size_t count = 0;
  {
    std::lock_guard lock(request_.lock());
    const bool epath = request_.epath_form();
    const EPathByteOrder byte_order = options_.epath_byte_order();
    count = request_.entry_count();
    rows_.Resize(count);
    int run_start = -1;
    for (std::uint32_t index = 0; index < count; ++index) {
      AddressEntry& entry = request_.entry(index);
      AliasData alias;
      aliases_.LookupAlias(AliasStore::KeyOf(entry, epath), alias);
      const RowStatistics statistics = UpdateRowStatistics(entry, epath, alias, byte_order);
      const bool ok = entry.read_status == 1;
      // A successful read moved the graph even when every text stayed the same.
      const bool changed = rows_.Take(index, entry, epath, alias, statistics.percent, byte_order) || ok;
      const int row = static_cast<int>(index);
      if (changed && run_start < 0) run_start = row;
      if (!changed && run_start >= 0) {
        changed_runs.emplace_back(run_start, row - 1);
        run_start = -1;
      }
      any_failed = any_failed || !ok;
    }
    if (run_start >= 0) changed_runs.emplace_back(run_start, static_cast<int>(count) - 1);
  }

  if (log_.IsOn()) {
    for (std::size_t index = 0; index < count; ++index) log_.LogRow(now, rows_.ExportTexts(index));
  }
  if (static_cast<std::size_t>(list_->GetItemCount()) != count) {
    RebuildRows(count);
  } else {
    for (const auto& [first, last] : changed_runs) list_->RedrawItems(first, last);
  }
  return any_failed;
}

void ValueTable::MarkOverdue(std::uint32_t first, WideString since) {
  if (list_ == nullptr || first >= overdue_from_) return;
  overdue_from_ = first;
  overdue_since_ = std::move(since);
  const int count = list_->GetItemCount();
  if (static_cast<int>(first) < count) list_->RedrawItems(static_cast<int>(first), count - 1);
}

void ValueTable::ClearOverdue() {
  if (list_ == nullptr || overdue_from_ == UINT32_MAX) return;
  const int first = static_cast<int>(overdue_from_);
  overdue_from_ = UINT32_MAX;
  const int count = list_->GetItemCount();
  if (first < count) list_->RedrawItems(first, count - 1);
}

void ValueTable::ResetExtremes(std::uint32_t index) {
  if (list_ == nullptr) return;
  {
    std::lock_guard lock(request_.lock());
    if (index >= request_.entry_count() || index >= rows_.size()) return;
    AddressEntry& entry = request_.entry(index);
    const double now = entry.history.Newest(0).value_or(0.0);
    entry.minimum = now;
    entry.maximum = now;
    AliasData alias;
    aliases_.LookupAlias(AliasStore::KeyOf(entry, request_.epath_form()), alias);
    // The percentage follows with the next refresh.
    rows_.Take(index, entry, request_.epath_form(), alias, 0.0, options_.epath_byte_order());
  }
  int row = -1;
  if (list_->FindItemByData(-1, index, &row)) list_->RedrawItems(row, row);
}

void ValueTable::RebuildRows(std::size_t count) {
  std::uint32_t selected_entry = 0;
  int selected_row = -1;
  const bool had_selection = list_->GetSelectedItem(&selected_row, nullptr, &selected_entry) != 0;
  list_->LockRedraw(false);
  list_->DeleteAllItems();
  std::vector<std::uint32_t> entries(count);
  for (std::size_t index = 0; index < count; ++index) entries[index] = static_cast<std::uint32_t>(index);
  list_->InsertOwnerItems(entries, 0);
  if (had_selection) {
    int row = -1;
    if (list_->FindItemByData(-1, selected_entry, &row)) {
      list_->SelectItem(row, true);
      if (list_->list()) list_->list()->setCurrentIndex(list_->list()->model()->index(row, 0));
    }
  }
  list_->LockRedraw(true);
}

std::optional<ValueRowTexts> ValueTable::RowTexts(std::size_t row) const {
  if (list_ == nullptr || row >= static_cast<std::size_t>(list_->GetItemCount())) return std::nullopt;
  ValueRowTexts texts;
  const int r = static_cast<int>(row);
  if (!list_->GetItemText(&texts.name, kNameColumn, r) || !list_->GetItemText(&texts.hex, kHexColumn, r) ||
      !list_->GetItemText(&texts.floating, kFloatColumn, r) ||
      !list_->GetItemText(&texts.alias, kAliasColumn, r)) {
    return std::nullopt;
  }
  return texts;
}

void ValueTable::OnDoubleClick(int row, int column, std::uint32_t, void* user) {
  auto* self = static_cast<ValueTable*>(user);
  // The begin-edit callback decides whether the cell takes an editor.
  if (self->user_edit_) self->user_edit_();
  if (self->list_ != nullptr) self->list_->BeginEdit(row, column);
}

void ValueTable::OnDisplayInfo(int, int column, std::uint32_t item_data, WideString* text, int* image,
                               void* user) {
  auto* self = static_cast<ValueTable*>(user);
  if (item_data >= self->rows_.size()) return;
  if (text) *text = self->rows_.CellText(item_data, column);
  if (image) {
    *image = self->IsOverdue(item_data)            ? self->overdue_image_
             : self->rows_.ReadSucceeded(item_data) ? self->succeeded_image_
                                                    : self->failed_image_;
  }
}

int ValueTable::ToolTip(int, int column, std::uint32_t item_data, WideString* text, void* user) {
  auto* self = static_cast<ValueTable*>(user);
  if (item_data >= self->rows_.size() || text == nullptr) return 0;
  if (column == kMeaningColumn) {
    // The name and value first, then the fields or members one per line.
    const WideString& detail = self->rows_.MeaningDetail(item_data);
    if (detail.IsEmpty()) return 0;
    *text = self->rows_.CellText(item_data, kMeaningColumn);
    text->Append(u"\n");
    text->Append(detail.view());
    return 1;
  }
  if (column == kNameColumn && self->IsOverdue(item_data) && !self->overdue_since_.IsEmpty()) {
    text->Format(u"%s\n%s", self->rows_.CellText(item_data, kNameColumn), self->overdue_since_);
    return 1;
  }
  if (column != kNameColumn || self->rows_.ReadSucceeded(item_data)) return 0;
  if (self->texts_ == nullptr || text == nullptr) return 0;
  const WideString& name = self->rows_.CellText(item_data, kNameColumn);
  const WideString reason = OutcomeText(self->rows_.Outcome(item_data), *self->texts_);
  text->Format(u"%s\n%s", name, reason);
  return 1;
}

WideString ValueTable::FirstFailure() {
  WideString text;
  if (texts_ == nullptr) return text;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (rows_.ReadSucceeded(row)) continue;
    const WideString& name = rows_.CellText(row, kNameColumn);
    const WideString reason = OutcomeText(rows_.Outcome(row), *texts_);
    text.Format(u"%s: %s", name, reason);
    break;
  }
  return text;
}

void ValueTable::SetMeanings(std::shared_ptr<const MeaningSource> meanings) {
  rows_.SetMeanings(std::move(meanings));
  if (list_ != nullptr && list_->GetItemCount() > 0) list_->RedrawItems(0, list_->GetItemCount() - 1);
}

int ValueTable::BeginCellEdit(ui::ListView* list, int row, int column, std::uint32_t, const WideString*,
                              void* user) {
  if (ValueColumnAt(column).editing == ColumnEditing::kNone) return ui::kEditRefused;
  // The editor opens with the cell's text as the list gives it; a commit of that same text
  // is no edit at all.
  auto* self = static_cast<ValueTable*>(user);
  self->opened_text_.Clear();
  if (list != nullptr) list->GetItemText(&self->opened_text_, column, row);
  return ui::kEditWithEditBox;
}

int ValueTable::EndCellEdit(ui::ListView* list, int row, int column, std::uint32_t item_data,
                            const WideString* text, void* user) {
  auto* self = static_cast<ValueTable*>(user);
  if (self->edit_closed_) self->edit_closed_();
  if (text == nullptr) return 0;  // cancelled
  // Tabbing through cells, an editor opened only to look, a click elsewhere: the text is the
  // one the editor opened with, and writing it back could only change the device (a Float
  // cell shows three decimals of a longer number).
  if (text->view() == self->opened_text_.view()) return 1;
  const ValueColumnInfo& info = ValueColumnAt(column);
  switch (info.editing) {
    case ColumnEditing::kWriteValue: {
      const std::optional<StatusMessage> refused = WriteCellText(
          self->request_, item_data, info.id, text->view(), self->options_.epath_byte_order(), self->writes_);
      if (!refused) return self->AcceptCellText(item_data);
      // The cell keeps its text, nothing is written, and the status line says why; the
      // editor opens again with the typed text, so that it can be corrected.
      self->writes_.RefuseWrite(*refused);
      self->ReopenEditor(list, row, column, item_data, *text);
      return 0;
    }
    case ColumnEditing::kRenameAlias: {
      std::lock_guard lock(self->request_.lock());
      if (item_data < self->request_.entry_count()) {
        self->aliases_.SetAliasText(AliasStore::KeyOf(self->request_.entry(item_data), self->request_.epath_form()),
                                    text->view());
      }
      return self->AcceptCellText(item_data);
    }
    case ColumnEditing::kNone: break;
  }
  return 0;
}

void ValueTable::ReopenEditor(ui::ListView* list, int row, int column, std::uint32_t item_data,
                              const WideString& typed) {
  if (list == nullptr || list->list() == nullptr) return;
  // After the editor that is ending now has gone; the row must still be the same entry.
  QTimer::singleShot(0, list->list(), [list, row, column, item_data, typed] {
    std::uint32_t data = 0;
    WideString ignored;
    if (list->IsEditing() || list->GetItem(row, &ignored, &data) == 0 || data != item_data) return;
    if (list->BeginEdit(row, column) == 0) return;
    if (auto* edit = qobject_cast<QLineEdit*>(list->editor())) edit->setText(ToQString(typed.view()));
  });
}

int ValueTable::AcceptCellText(std::uint32_t item_data) {
  // The cell shows the typed text until the next refresh shows what the device holds.
  if (item_data < rows_.size()) rows_.MarkEdited(item_data);
  return 1;
}

int ValueTable::CustomDraw(ui::CustomDrawRequest* request, void* user) {
  auto* self = static_cast<ValueTable*>(user);
  if (request->column == kGraphColumn) {
    self->DrawGraph(*request);
    return ui::kCustomDrawSkipDefault;
  }
  if (request->column == kPercentColumn) {
    WideString text;
    if (self->list_) self->list_->GetItemText(&text, kPercentColumn, request->row);
    // A row without a percentage (a failed read) gets no colour either.
    if (!text.IsEmpty()) {
      const CellColour colour = PercentCellColour(text.view());
      request->background = QColor(colour.red, colour.green, colour.blue);
      return ui::kCustomDrawDefault;
    }
  }
  if (!request->enabled) {
    request->background = QPalette().color(QPalette::Disabled, QPalette::Button);
  } else {
    request->background = (request->row % 2) ? kOddRowBackground : QColor(Qt::white);
  }
  return ui::kCustomDrawDefault;
}

void ValueTable::DrawGraph(ui::CustomDrawRequest& request) {
  if (request.painter == nullptr) return;
  const int left = request.rect.left() + 1;
  const int top = request.rect.top() + 1;
  const int bottom = request.rect.bottom() + 1 - 2;  // QRect's bottom is inclusive
  const int right = request.rect.right() + 1;
  if (right <= left) return;
  std::vector<GraphPoint> points;
  {
    std::lock_guard lock(request_.lock());
    const std::uint32_t index = request.item_data;
    if (index >= request_.entry_count()) return;
    AddressEntry& entry = request_.entry(index);
    AliasData alias;
    aliases_.LookupAlias(AliasStore::KeyOf(entry, request_.epath_form()), alias);
    // Tag rows keep typed numbers in their history; EPath rows keep 32-bit patterns.
    const GraphRange range{alias.minimum, alias.maximum, (alias.flags & AliasData::kSignedFlag) != 0,
                           !request_.epath_form()};
    points = ComputeGraphPoints([&entry](std::size_t i) { return entry.history.Newest(i); }, left, top,
                                right - left - 1, bottom - top, range);
  }
  if (points.size() < 2) return;
  QPolygon line;
  for (const auto& point : points) line << QPoint(point.x, point.y);
  request.painter->save();
  request.painter->setPen(QPen(kGraphPen, 1, Qt::SolidLine));
  request.painter->drawPolyline(line);
  request.painter->restore();
}

}  // namespace quillmar
