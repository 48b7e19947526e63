// The list view over a QTreeView: attaching it, its rows, and beginning and ending edits; the
// columns, sorting, column menu, click-to-edit, event routing and scale are parts of their own.
#include "ui/list_view.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>
#include <algorithm>

#include "text/qt_text.h"
#include "ui/icon_resources.h"
#include "ui/scale_factor.h"

namespace quillmar::ui {

ListView::ListView() = default;

ListView::~ListView() {
  // A view that outlives the wrapper falls back to an empty model when the model goes.
  Detach();
}

// --- setup ---

int ListView::Attach(QTreeView* list, unsigned flags, int header_icon_a, int header_icon_b, int icon_width,
                     int icon_height) {
  if (!list || list_ || SubclassRecord::Find(list, kTagListView)) return 0;
  list_ = list;
  // The pending click-to-edit is running state, though it sits among the low bits.
  flags_ = flags & 0x00FFFFFFu & ~kListClickEditArmed;
  click_edit_.SetArmed((flags & kListClickEditArmed) != 0);

  if (!model_) model_ = std::make_unique<ListViewModel>();
  model_->SetCheckBoxes(extended_style_ & kListExCheckBoxes);
  model_->SetLabelsEditable(!(flags_ & kListOwnEditors));
  model_->SetImageSource([this](int image) -> QIcon {
    if ((flags_ & kListNoImages) || image < 0 || image >= static_cast<int>(icons_.size())) return {};
    return icons_[static_cast<std::size_t>(image)];
  });
  delegate_ = std::make_unique<ListViewDelegate>();
  router_.RouteModel(model_.get(), delegate_.get());

  list->setModel(model_.get());
  previous_delegate_ = list->itemDelegate();
  list->setItemDelegate(delegate_.get());
  if (!(flags_ & kListOwnEditors)) label_edit_.Attach(delegate_.get());
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSortingEnabled(false);
  list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  QHeaderView* header = list->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSectionsClickable(flags_ & kListSortOnClick);
  header->setSectionsMovable(extended_style_ & kListExHeaderDragDrop);
  header->setMinimumSectionSize(0);
  scale_.Attach(list, icon_width, icon_height, flags_ & kListSortArrows, header_icon_a, header_icon_b);
  sorting_.Attach(list);
  ShowSortIndicator();
  column_menu_.Create(list);
  if (!router_.Attach(list)) {
    Detach();
    return 0;
  }
  return 1;
}

void ListView::Detach() {
  EndEdit(false);
  click_edit_.Stop();
  label_edit_.Detach();
  router_.Detach();
  column_menu_.Destroy();
  if (list_) {
    if (list_->itemDelegate() == delegate_.get()) list_->setItemDelegate(previous_delegate_);
    list_->header()->setContextMenuPolicy(Qt::DefaultContextMenu);
  }
  scale_.Detach(list_);
  previous_delegate_ = nullptr;
  delegate_.reset();
  if (model_) {
    model_->SetImageSource({});
    model_->SetCheckHook({});
  }
  if (!(flags_ & kListSharedImages)) {
    icon_ids_.clear();
    icons_.clear();
  }
  list_ = nullptr;
}

void ListView::SetCallbacks(const Callbacks& callbacks) {
  callbacks_ = callbacks;
  if (list_) list_->viewport()->update();
}

void ListView::SetEditCallbacks(const EditCallbacks& callbacks) {
  edit_callbacks_ = callbacks;
}

unsigned ListView::flags() const {
  unsigned flags = flags_;
  if (click_edit_.armed()) flags |= kListClickEditArmed;
  if (deleting_all_) flags |= kListDeletingAll;
  if (editor_.ending()) flags |= kListEndingEdit;
  if (editor_.from_select()) flags |= kListEditFromSelect;
  if (editor_.combo_style() == ListViewEditor::ComboStyle::kDropDown) flags |= kListComboEditor;
  if (editor_.combo_style() == ListViewEditor::ComboStyle::kDropDownList) flags |= kListComboListEditor;
  return flags;
}

void ListView::SetExtendedStyle(unsigned mask, unsigned styles) {
  if (mask == 0) mask = 0xFFFFFFFFu;
  extended_style_ = (extended_style_ & ~mask) | (styles & mask);
  if (!list_) return;
  list_->header()->setSectionsMovable(extended_style_ & kListExHeaderDragDrop);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setAllColumnsShowFocus(extended_style_ & kListExFullRowSelect);
  if (model_) model_->SetCheckBoxes(extended_style_ & kListExCheckBoxes);
}

int ListView::GetView() const {
  return list_ ? kListViewDetails : -1;
}

int ListView::AddIcon(int icon_id) {
  if (flags_ & kListNoImages) return -1;
  if (!IconResources::Exists(icon_id)) return -1;
  icon_ids_.push_back(icon_id);
  icons_.push_back(IconResources::Icon(icon_id));
  if (model_) model_->RefreshAll();
  return static_cast<int>(icon_ids_.size()) - 1;
}

// --- columns ---

int ListView::InsertColumn(std::u16string_view text, int index, int width, int format, int size_flags) {
  return columns_.Insert(text, index, width, format, size_flags);
}

int ListView::GetColumnText(int index, WideString* text) const {
  return columns_.Text(index, text);
}

int ListView::SetColumnWidth(int index, int width) {
  return columns_.SetWidth(index, width);
}

int ListView::GetColumnWidth(int index) const {
  return columns_.Width(index);
}

int ListView::GetColumnCount() const {
  return columns_.Count();
}

int ListView::SaveColumns(std::vector<std::uint8_t>* block) const {
  return columns_.Save(block);
}

int ListView::RestoreColumns(std::span<const std::uint8_t> block) {
  return columns_.Restore(block);
}

// --- rows ---

int ListView::InsertItem(std::u16string_view text, int image, std::uint32_t item_data, int position) {
  if (!model_) return -1;
  return model_->InsertRow(position, ToQString(text), image, item_data);
}

int ListView::InsertOwnerItems(std::span<const std::uint32_t> item_data, int position) {
  if (!model_) return -1;
  return model_->InsertOwnerRows(position, item_data);
}

void ListView::RedrawItems(int first, int last) {
  if (!model_) return;
  if (editor_.IsOpen() && editor_.row() >= first && editor_.row() <= last) EndEdit(false);
  model_->ClearSetTexts(first, last);
  // The model serves this one view, which reads every row afresh when it scrolls in, so only
  // the rows on screen are announced: the view works through an announced range row by row.
  if (!list_) return;
  const QModelIndex top = list_->indexAt(QPoint(0, 0));
  if (!top.isValid()) {
    // No row at the top left (no rows, or no column there): the whole range, to be safe.
    model_->AnnounceRowsChanged(first, last);
    return;
  }
  const QModelIndex bottom = list_->indexAt(QPoint(0, list_->viewport()->height() - 1));
  const int shown_last = bottom.isValid() ? bottom.row() : model_->rowCount() - 1;
  model_->AnnounceRowsChanged(std::max(first, top.row()), std::min(last, shown_last));
}

int ListView::SetItemText(std::u16string_view text, int column, int row) {
  if (!model_ || !model_->HasRow(row) || column < 0 || column >= model_->columnCount()) return 0;
  if (editor_.IsEditing(row, column) || (column == 0 && label_edit_.row() == row)) EndEdit(false);
  return model_->SetText(row, column, ToQString(text)) ? 1 : 0;
}

int ListView::GetItemText(WideString* text, int column, int row) const {
  if (!text) return 0;
  text->Clear();
  if (!model_ || !model_->HasRow(row) || column < 0 || column >= model_->columnCount()) return 0;
  *text = FromQString(model_->Text(row, column).left(static_cast<qsizetype>(kListTextLimit)));
  return 1;
}

int ListView::GetItem(int row, WideString* text, std::uint32_t* item_data, int column, int* image) const {
  if (!model_ || !model_->HasRow(row)) return 0;
  if (text) GetItemText(text, column, row);
  if (item_data) *item_data = model_->ItemData(row);
  if (image) *image = model_->Image(row);
  return 1;
}

int ListView::GetSelectedItem(int* row, WideString* text, std::uint32_t* item_data, int start_row,
                              int* image) const {
  if (!list_ || !model_) return 0;
  const QItemSelectionModel* selection = list_->selectionModel();
  for (int candidate = std::max(start_row + 1, 0); candidate < model_->rowCount(); ++candidate) {
    if (!selection->isRowSelected(candidate, QModelIndex())) continue;
    if (row) *row = candidate;
    return GetItem(candidate, text, item_data, 0, image);
  }
  return 0;
}

int ListView::FindItemByData(int start_row, std::uint32_t item_data, int* row) const {
  if (!model_) return 0;
  for (int candidate = std::max(start_row + 1, 0); candidate < model_->rowCount(); ++candidate) {
    if (model_->ItemData(candidate) == item_data) {
      if (row) *row = candidate;
      return 1;
    }
  }
  return 0;
}

int ListView::SelectItem(int row, bool on) {
  if (!list_ || !model_ || !model_->HasRow(row) || model_->columnCount() == 0) return 0;
  QItemSelectionModel* selection = list_->selectionModel();
  const QModelIndex index = model_->index(row, 0);
  if (on) {
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  } else {
    selection->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    if (selection->currentIndex().row() == row)
      selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  return 1;
}

int ListView::SetCheckState(int row, bool checked) {
  return model_ && model_->SetChecked(row, checked) ? 1 : 0;
}

int ListView::GetCheckState(int row) const {
  return model_ && model_->IsChecked(row) ? 1 : 0;
}

void ListView::SelectAll(bool on) {
  if (!list_ || !model_) return;
  LockRedraw(false);
  if (on) {
    list_->selectAll();
  } else {
    list_->selectionModel()->clearSelection();
  }
  LockRedraw(true);
}

int ListView::DeleteItem(int row) {
  if (!model_ || !model_->HasRow(row)) return 0;
  if (editor_.IsOpen() && editor_.row() == row) EndEdit(false);
  const std::uint32_t item_data = model_->ItemData(row);
  if (callbacks_.delete_item) callbacks_.delete_item(row, item_data, callbacks_.user);
  editor_.OnRowRemoved(row);
  return model_->RemoveRow(row) ? 1 : 0;
}

void ListView::DeleteAllItems() {
  if (!model_) return;
  EndEdit(false);
  deleting_all_ = true;
  // Every row is reported as row 0, the way deleting the first row until none is left
  // would report it; the rows then go in one step.
  if (callbacks_.delete_item) {
    for (int row = 0; row < model_->rowCount(); ++row) {
      callbacks_.delete_item(0, model_->ItemData(row), callbacks_.user);
    }
  }
  model_->RemoveAllRows();
  deleting_all_ = false;
}

int ListView::GetItemCount() const {
  return model_ ? model_->rowCount() : 0;
}

int ListView::GetSubItemRect(int row, int column, QRect* rect) const {
  if (!list_ || !model_ || !model_->HasRow(row) || column < 0 || column >= model_->columnCount()) return 0;
  const QRect label = ListViewDelegate::LabelRect(list_, model_->index(row, column));
  if (label.isEmpty()) return 0;
  if (rect) *rect = label;
  return 1;
}

int ListView::SubItemHitTest(int x, int y, int* row, int* column) const {
  if (!list_) return 0;
  const QModelIndex index = list_->indexAt(QPoint(x, y));
  if (!index.isValid()) return 0;
  if (row) *row = index.row();
  if (column) *column = index.column();
  return 1;
}

void ListView::LockRedraw(bool redraw) {
  if (!list_) return;
  if (!redraw) {
    if (redraw_lock_++ == 0) list_->setUpdatesEnabled(false);
    return;
  }
  if (redraw_lock_ == 0) return;
  if (--redraw_lock_ == 0) {
    list_->setUpdatesEnabled(true);
    list_->header()->viewport()->update();
    list_->viewport()->update();
  }
}

void ListView::SetTextColor(const QColor& colour) {
  if (!list_) return;
  QPalette palette = list_->palette();
  palette.setColor(QPalette::Text, colour);
  list_->setPalette(palette);
}

void ListView::SetBackColor(const QColor& colour) {
  if (!list_) return;
  QPalette palette = list_->palette();
  palette.setColor(QPalette::Base, colour);
  list_->setPalette(palette);
}

// --- editing ---

int ListView::BeginEdit(int row, int column) {
  if (row < 0 || !list_ || !model_ || !model_->HasRow(row) || column < 0 || column >= model_->columnCount()) {
    return 0;
  }
  if (editor_.IsOpen() || label_edit_.IsOpen()) EndEdit(true);
  if (editor_.IsOpen() || label_edit_.IsOpen()) return 0;  // the ending edit is still on its way out
  list_->setFocus(Qt::OtherFocusReason);
  if (!(flags_ & kListOwnEditors)) return label_edit_.Begin(row);
  return editor_.Begin(row, column);
}

int ListView::EndEdit(bool commit) {
  if (label_edit_.IsOpen()) return label_edit_.End(commit);
  return editor_.End(commit);
}

int ListView::IsEditing() const {
  return (editor_.IsOpen() || editor_.ending() || label_edit_.IsOpen()) ? 1 : 0;
}

// --- selection ---

int ListView::FirstSelectedRow() const {
  if (!list_ || !model_) return -1;
  const QItemSelectionModel* selection = list_->selectionModel();
  if (!selection || !selection->hasSelection()) return -1;
  int first = -1;
  for (const QItemSelectionRange& range : selection->selection()) {
    if (first < 0 || range.top() < first) first = range.top();
  }
  return first;
}

// --- sorting ---

void ListView::SortByColumn(int column) {
  if (!model_ || column < 0 || column >= model_->columnCount()) return;
  EndEdit(false);
  sorting_.Turn(column);
  ShowSortIndicator();
  sorting_.SortRows();
}

void ListView::ShowSortIndicator() {
  sorting_.Show(list_, delegate_.get(), flags_);
}

// --- scale ---

void ListView::Rescale() {
  if (list_) Rescale(ScaleFactorOf(list_));
}

void ListView::Rescale(double new_scale) {
  if (!list_ || new_scale <= 0) return;
  EndEdit(false);
  const double old_scale = scale_.Change(list_, new_scale);
  columns_.Rescale(old_scale, new_scale);
}

}  // namespace quillmar::ui
