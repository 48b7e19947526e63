// The list view over a QTreeView: rows, columns, callbacks, layout, sorting, and when edits
// begin and end.
#include "ui/list_view.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <limits>

#include "text/qt_text.h"
#include "ui/icon_resources.h"
#include "ui/list_view_layout.h"
#include "ui/list_view_sort.h"
#include "ui/scale_factor.h"

namespace quillmar::ui {

namespace {

constexpr int kClickToEditWindowMs = 3000;
constexpr int kShownColumnWidth = 100;
constexpr int kHeaderIconSize = 16;  // at 96 DPI

}  // namespace

ListView::ListView()
    : last_press_ms_(std::numeric_limits<std::int64_t>::min() / 2),
      double_click_ms_(QApplication::doubleClickInterval()) {
  clock_.start();
  click_timer_.setSingleShot(true);
  select_timer_.setSingleShot(true);
  QObject::connect(&click_timer_, &QTimer::timeout, [this] { OnClickTimer(); });
  QObject::connect(&select_timer_, &QTimer::timeout, [this] { OnSelectTimer(); });
}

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
  click_edit_armed_ = (flags & kListClickEditArmed) != 0;
  icon_width_ = icon_width;
  icon_height_ = icon_height;
  scale_ = ScaleFactorOf(list);

  if (!model_) model_ = std::make_unique<ListViewModel>();
  model_->SetCheckBoxes(extended_style_ & kListExCheckBoxes);
  model_->SetLabelsEditable(!(flags_ & kListOwnEditors));
  model_->SetCheckHook([this](int row, bool checked) {
    if (callbacks_.check) callbacks_.check(row, model_->ItemData(row), checked ? 1 : 0, callbacks_.user);
  });
  model_->SetImageSource([this](int image) -> QIcon {
    if ((flags_ & kListNoImages) || image < 0 || image >= static_cast<int>(icons_.size())) return {};
    return icons_[static_cast<std::size_t>(image)];
  });
  model_->SetOwnerCellSource([this](int row, int column, QString* text, int* image) {
    if (!callbacks_.display_info) return;
    WideString owner_text;
    callbacks_.display_info(row, column, model_->ItemData(row), text ? &owner_text : nullptr, image,
                            callbacks_.user);
    if (text) *text = ToQString(owner_text.view());
  });
  model_->SetToolTipSource([this](int row, int column, QString* tip) {
    if (!callbacks_.tool_tip) return false;
    WideString text;
    if (!callbacks_.tool_tip(row, column, model_->ItemData(row), &text, callbacks_.user)) return false;
    *tip = ToQString(text.view());
    return true;
  });
  delegate_ = std::make_unique<ListViewDelegate>();
  delegate_->SetDrawHook(&ListView::OnDrawCell, this);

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
  ApplyIconSize();
  UseHeaderIcons(header_icon_a, header_icon_b);

  // A list made sorted keeps its first column in order from the start, ascending or descending.
  if (list->property("quillmar_sorted").toBool()) {
    sort_column_ = 0;
    sort_ascending_ = true;
  } else if (list->property("quillmar_sorted_descending").toBool()) {
    sort_column_ = 0;
    sort_ascending_ = false;
  } else {
    sort_column_ = -1;
  }
  ShowSortIndicator();

  const QString separator = QLocale().groupSeparator();
  thousands_separator_ = separator.isEmpty() ? std::u16string(u".") : FromQString(separator).str();

  column_menu_.CreatePopup(list, &ListView::OnColumnMenuCommand, this);

  connections_ = std::make_unique<QObject>();
  QObject* context = connections_.get();
  if (header) {
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(header, &QHeaderView::customContextMenuRequested, context,
                     [this](const QPoint& position) { OpenColumnMenu(position); });
    QObject::connect(header, &QHeaderView::sectionClicked, context, [this](int column) {
      if (flags_ & kListSortOnClick) SortByColumn(column);
    });
    QObject::connect(header, &QHeaderView::sectionResized, context, [this](int, int, int) {
      if (adjusting_columns_ == 0) EndEdit(false);
    });
    QObject::connect(header, &QHeaderView::sectionHandleDoubleClicked, context,
                     [this](int) { EndEdit(false); });
    QObject::connect(header, &QHeaderView::sectionMoved, context, [this](int, int, int) { EndEdit(false); });
  }
  QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, context,
                   [this](int) { CancelEditForScroll(); });
  QObject::connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, context,
                   [this](int) { CancelEditForScroll(); });
  QObject::connect(list, &QAbstractItemView::clicked, context, [this](const QModelIndex& index) {
    if (callbacks_.click && index.isValid()) {
      callbacks_.click(index.row(), index.column(), model_->ItemData(index.row()), callbacks_.user);
    }
  });
  QObject::connect(list, &QAbstractItemView::doubleClicked, context, [this](const QModelIndex& index) {
    if (callbacks_.double_click && index.isValid()) {
      callbacks_.double_click(index.row(), index.column(), model_->ItemData(index.row()), callbacks_.user);
    }
  });
  QObject::connect(list, &QAbstractItemView::activated, context, [this](const QModelIndex&) {
    const int row = FirstSelectedRow();
    if (callbacks_.activate && row >= 0) callbacks_.activate(row, model_->ItemData(row), callbacks_.user);
  });
  QItemSelectionModel* selection = list->selectionModel();
  QObject::connect(selection, &QItemSelectionModel::selectionChanged, context,
                   [this](const QItemSelection& selected, const QItemSelection& deselected) {
                     OnSelectionChanged(selected, deselected);
                   });
  QObject::connect(selection, &QItemSelectionModel::currentChanged, context,
                   [this](const QModelIndex& current, const QModelIndex& previous) {
                     OnCurrentChanged(current, previous);
                   });

  viewport_record_.Attach(list->viewport(), &ListView::OnViewportEvent, this);
  if (!list_record_.Attach(list, &ListView::OnListEvent, this)) {
    Detach();
    return 0;
  }
  return 1;
}

void ListView::Detach() {
  EndEdit(false);
  click_timer_.stop();
  select_timer_.stop();
  click_edit_armed_ = false;
  label_edit_.Detach();
  list_record_.Detach();
  viewport_record_.Detach();
  connections_.reset();
  column_menu_.DestroyPopup();
  if (list_) {
    if (list_->itemDelegate() == delegate_.get()) list_->setItemDelegate(previous_delegate_);
    list_->header()->setContextMenuPolicy(Qt::DefaultContextMenu);
    if (header_style_ && list_->header()->style() == header_style_.get()) list_->header()->setStyle(nullptr);
  }
  header_style_.reset();
  header_images_.Destroy();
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
  if (click_edit_armed_) flags |= kListClickEditArmed;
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

void ListView::ApplyIconSize() {
  if (!list_) return;
  const int dpi = static_cast<int>(scale_ * kBaseDpi);
  const int width = icon_width_ > 0 ? static_cast<int>(icon_width_ * scale_) : SmallIconSize(dpi);
  const int height = icon_height_ > 0 ? static_cast<int>(icon_height_ * scale_) : SmallIconSize(dpi);
  list_->setIconSize(QSize(width, height));
}

void ListView::UseHeaderIcons(int icon_a, int icon_b) {
  QHeaderView* header = list_->header();
  if (!(flags_ & kListSortArrows) || !header || icon_a <= 0 || icon_b <= 0) return;
  const int size = Scaled(list_, kHeaderIconSize);
  if (!header_images_.Create(0, list_, size, size, 2) || header_images_.AddIcon(icon_a) != 0 ||
      header_images_.AddIcon(icon_b) != 1) {
    // Without both images the style's own arrows stay.
    header_images_.Destroy();
    return;
  }
  header_style_ = std::make_unique<HeaderSortStyle>(&header_images_);
  header->setStyle(header_style_.get());
}

// --- columns ---

void ListView::ResizeColumn(int column, int width) {
  ++adjusting_columns_;
  list_->header()->resizeSection(column, std::max(0, width));
  --adjusting_columns_;
}

int ListView::InsertColumn(std::u16string_view text, int index, int width, int format, int size_flags) {
  if (!list_ || !model_) return -1;
  const int column = model_->InsertColumn(index, ToQString(text), format);
  ResizeColumn(column, static_cast<int>(width * scale_));
  if (size_flags == kColumnSizeToContent || size_flags == kColumnSizeToContentAndHeader) {
    int wanted = static_cast<QAbstractItemView*>(list_.data())->sizeHintForColumn(column);
    if (size_flags == kColumnSizeToContentAndHeader)
      wanted = std::max(wanted, list_->header()->sectionSizeHint(column));
    ResizeColumn(column, wanted);
  }
  return column;
}

int ListView::GetColumnText(int index, WideString* text) const {
  if (!model_ || index < 0 || index >= model_->columnCount()) return 0;
  if (text) *text = FromQString(model_->ColumnText(index));
  return 1;
}

int ListView::SetColumnWidth(int index, int width) {
  if (!list_ || index < 0 || index >= GetColumnCount()) return 0;
  ResizeColumn(index, width);
  return 1;
}

int ListView::GetColumnWidth(int index) const {
  if (!list_ || index < 0 || index >= GetColumnCount()) return 0;
  return list_->header()->sectionSize(index);
}

int ListView::GetColumnCount() const {
  return list_ ? list_->header()->count() : 0;
}

int ListView::SaveColumns(std::vector<std::uint8_t>* block) const {
  const int count = GetColumnCount();
  if (count <= 0 || !block) return 0;
  ColumnLayout layout;
  const QHeaderView* header = list_->header();
  for (int position = 0; position < count; ++position) layout.order.push_back(header->logicalIndex(position));
  for (int column = 0; column < count; ++column) {
    layout.widths.push_back(static_cast<int>(header->sectionSize(column) / scale_));
  }
  *block = EncodeColumnLayout(layout);
  return block->empty() ? 0 : 1;
}

int ListView::RestoreColumns(std::span<const std::uint8_t> block) {
  const int count = GetColumnCount();
  ColumnLayout layout;
  if (!DecodeColumnLayout(block, count, &layout)) return 0;
  QHeaderView* header = list_->header();
  LockRedraw(false);
  ++adjusting_columns_;
  for (int position = 0; position < count; ++position) {
    header->moveSection(header->visualIndex(layout.order[static_cast<std::size_t>(position)]), position);
  }
  --adjusting_columns_;
  for (int column = 0; column < count; ++column) {
    ResizeColumn(column, static_cast<int>(scale_ * layout.widths[static_cast<std::size_t>(column)]));
  }
  LockRedraw(true);
  return 1;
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

void ListView::CancelEditForScroll() {
  // Scrolling moves the cell away from under the editor.
  EndEdit(false);
}

// --- the list's own events ---

int ListView::OnListEvent(QWidget* window, QEvent* event, void* user) {
  (void)window;
  auto* self = static_cast<ListView*>(user);
  if (event->type() == QEvent::ScreenChangeInternal) {
    // Moved to a screen of another DPI along with its window.
    if (ScaleFactorOf(self->list_) != self->scale_) self->Rescale();
    return 0;
  }
  if (event->type() != QEvent::KeyPress) return 0;
  auto* key = static_cast<QKeyEvent*>(event);
  const int row = self->FirstSelectedRow();
  const std::uint32_t item_data = row >= 0 ? self->model_->ItemData(row) : 0;
  const bool return_key = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  if (return_key && self->callbacks_.return_key && row >= 0) {
    self->callbacks_.return_key(row, item_data, self->callbacks_.user);
    return 1;
  }
  if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier)) {
    self->SelectAll(true);
    return 1;
  }
  if (self->callbacks_.key_down) self->callbacks_.key_down(row, item_data, key->key(), self->callbacks_.user);
  return 0;
}

int ListView::OnViewportEvent(QWidget* window, QEvent* event, void* user) {
  auto* self = static_cast<ListView*>(user);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && (self->flags_ & kListOwnEditors)) {
        self->HandleLeftButtonDown(mouse->position().toPoint());
      }
      return 0;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint position = mouse->position().toPoint();
      if ((self->flags_ & kListOwnEditors) && !(mouse->buttons() & Qt::LeftButton)) {
        self->HandleButtonUpOrMove(position);
      }
      if (event->type() == QEvent::MouseMove && self->callbacks_.cursor) {
        int row = -1;
        int column = -1;
        if (self->SubItemHitTest(position.x(), position.y(), &row, &column) &&
            self->callbacks_.cursor(row, column, self->model_->ItemData(row), self->callbacks_.user) == 1) {
          return 0;
        }
        window->unsetCursor();
      }
      return 0;
    }
    case QEvent::MouseButtonDblClick:
      if (self->flags_ & kListOwnEditors) {
        self->click_edit_armed_ = false;
        self->click_timer_.stop();
      }
      self->EndEdit(false);
      return 0;
    case QEvent::Wheel:
      self->EndEdit(false);
      return 0;
    case QEvent::ContextMenu:
      if (self->callbacks_.right_click) {
        const int row = self->FirstSelectedRow();
        self->callbacks_.right_click(row, row >= 0 ? self->model_->ItemData(row) : 0, self->callbacks_.user);
      }
      return 0;
    default:
      return 0;
  }
}

// --- click-to-edit ---

void ListView::SetTickSource(TickSource source, void* user) {
  tick_source_ = source;
  tick_user_ = user;
}

std::int64_t ListView::Now() {
  return tick_source_ ? tick_source_(tick_user_) : clock_.elapsed();
}

void ListView::HandleLeftButtonDown(const QPoint& position) {
  if (editor_.combo()) {
    EndEdit(true);
    return;
  }
  const std::int64_t now = Now();
  if (now - last_press_ms_ <= kClickToEditWindowMs) {
    click_position_ = position;
    click_edit_armed_ = true;
    // The row selected before this press changes the selection.
    click_row_ = FirstSelectedRow();
  }
  last_press_ms_ = now;
}

void ListView::HandleButtonUpOrMove(const QPoint& position) {
  if (!click_edit_armed_ || position != click_position_) return;
  click_edit_armed_ = false;
  click_timer_.start(edit_callbacks_.select_to_edit ? 1 : double_click_ms_ * 3 / 2);
}

void ListView::OnClickTimer() {
  click_edit_armed_ = false;
  click_timer_.stop();
  if (!list_ || !list_->hasFocus()) return;
  int row = -1;
  int column = -1;
  if (SubItemHitTest(click_position_.x(), click_position_.y(), &row, &column) && row == click_row_) {
    BeginEdit(row, column);
  }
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

void ListView::OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  if (deleting_all_) return;
  std::vector<int> rows;
  for (const QItemSelection* part : {&selected, &deselected}) {
    for (const QItemSelectionRange& range : *part) {
      for (int row = range.top(); row <= range.bottom(); ++row) {
        if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
      }
    }
  }
  std::sort(rows.begin(), rows.end());
  for (int row : rows) {
    if (callbacks_.selection) callbacks_.selection(row, model_->ItemData(row), callbacks_.user);
  }
  if (edit_callbacks_.select_to_edit && !rows.empty()) select_timer_.start(1);
  if (!list_->selectionModel()->hasSelection() && callbacks_.selection_cleared) {
    callbacks_.selection_cleared(-1, 0, callbacks_.user);
  }
}

void ListView::OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
  (void)current;
  (void)previous;
  if (edit_callbacks_.select_to_edit && !deleting_all_) select_timer_.start(1);
}

void ListView::OnSelectTimer() {
  if (!edit_callbacks_.select_to_edit) return;
  const int row = FirstSelectedRow();
  if (row < 0) return;
  const int column = edit_callbacks_.select_to_edit(this, row, edit_callbacks_.user);
  if (column == -1) return;
  editor_.MarkStartFromSelect();
  BeginEdit(row, column);
}

// --- drawing ---

int ListView::OnDrawCell(CustomDrawRequest* request, void* user) {
  auto* self = static_cast<ListView*>(user);
  if (!self->callbacks_.custom_draw) return kCustomDrawDefault;
  request->list = self;
  return self->callbacks_.custom_draw(request, self->callbacks_.user);
}

// --- column menu ---

void ListView::OpenColumnMenu(const QPoint& header_position) {
  if (!(flags_ & kListColumnMenu) || !list_ || !column_menu_.menu()) return;
  column_menu_.RemoveAll();
  for (int column = 0; column < GetColumnCount(); ++column) {
    const unsigned state = GetColumnWidth(column) != 0 ? kMenuItemChecked : 0;
    column_menu_.AddMenuItem(column, 0, model_->ColumnText(column).toStdU16String(), state,
                             kColumnMenuFirstCommand + column);
  }
  const QPoint at = list_->header()->viewport()->mapToGlobal(header_position);
  column_menu_.ShowMenu(&at);
}

void ListView::OnColumnMenuCommand(int command_id, void* user) {
  auto* self = static_cast<ListView*>(user);
  const int column = command_id - kColumnMenuFirstCommand;
  if (column >= 0 && column < self->GetColumnCount()) self->ToggleColumn(column);
}

void ListView::ToggleColumn(int column) {
  // A column comes back at a standard width: its old width is not kept while it is hidden.
  SetColumnWidth(column, GetColumnWidth(column) != 0 ? 0 : static_cast<int>(kShownColumnWidth * scale_));
}

// --- sorting ---

void ListView::SortByColumn(int column) {
  if (!model_ || column < 0 || column >= model_->columnCount()) return;
  EndEdit(false);
  if (column == sort_column_) {
    sort_ascending_ = !sort_ascending_;
  } else {
    sort_column_ = column;
    sort_ascending_ = true;
  }
  ShowSortIndicator();
  model_->SortRows([this](int a, int b) { return RowLess(a, b); });
}

bool ListView::RowLess(int a, int b) {
  if (!sort_ascending_) std::swap(a, b);
  if (callbacks_.compare) {
    int use_default = 0;
    const int answer = callbacks_.compare(a, b, &use_default, this, callbacks_.user);
    if (!use_default) return answer < 0;
  }
  const QString text_a = model_->Text(a, sort_column_).left(static_cast<qsizetype>(kListTextLimit));
  const QString text_b = model_->Text(b, sort_column_).left(static_cast<qsizetype>(kListTextLimit));
  return CompareCellTexts(FromQString(text_a).view(), FromQString(text_b).view(), thousands_separator_) < 0;
}

void ListView::ShowSortIndicator() {
  if (!list_) return;
  QHeaderView* header = list_->header();
  const bool shown = (flags_ & kListSortArrows) && sort_column_ >= 0;
  header->setSortIndicatorShown(shown);
  if (shown)
    header->setSortIndicator(sort_column_, sort_ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
  // The sorted column is shaded unless the owner asked for no highlight.
  if (delegate_) delegate_->SetShadedColumn((flags_ & kListNoSortHighlight) ? -1 : sort_column_);
  list_->viewport()->update();
}

// --- scale ---

void ListView::Rescale() {
  if (list_) Rescale(ScaleFactorOf(list_));
}

void ListView::Rescale(double new_scale) {
  if (!list_ || new_scale <= 0) return;
  EndEdit(false);
  const double old_scale = scale_;
  scale_ = new_scale;
  ApplyIconSize();
  if (header_images_.IsCreated()) {
    const int size = static_cast<int>(kHeaderIconSize * new_scale);
    header_images_.Resize(list_, size, size);
  }
  LockRedraw(false);
  for (int column = 0; column < GetColumnCount(); ++column) {
    ResizeColumn(column, static_cast<int>(new_scale * (GetColumnWidth(column) / old_scale)));
  }
  LockRedraw(true);
}

}  // namespace quillmar::ui
