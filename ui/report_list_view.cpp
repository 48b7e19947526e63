// The report list over a QTreeView: rows, columns, callbacks, layout, sorting and in-place editing.
#include "ui/report_list_view.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <limits>

#include "support/qt_text.h"
#include "ui/icon_resources.h"
#include "ui/report_list_layout.h"
#include "ui/report_list_sort.h"
#include "ui/scale_factor.h"

namespace quillmar::ui {

namespace {

// The system's edge width at 96 DPI; the editor keeps clear of the first column's edge by twice it.
constexpr int kEdgeWidth = 2;
constexpr int kClickToEditWindowMs = 3000;
constexpr int kShownColumnWidth = 100;

// Walks up the parent chain, so a widget counts as inside itself, and a null widget, such as no
// focus widget at all, is inside nothing.
bool IsInside(const QWidget* widget, const QWidget* ancestor) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (w == ancestor) return true;
  }
  return false;
}

}  // namespace

// While an editor is open, every button press in the program passes here first: a press
// outside the editor ends the edit, committing it when the press lands in the list.
class ReportListView::ClickWatch : public QObject {
 public:
  explicit ClickWatch(ReportListView* owner) : owner_(owner) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->isWidgetType()) {
        owner_->HandleOutsideClick(widget, static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      }
    }
    return false;  // the click goes on to where it was aimed
  }

 private:
  ReportListView* owner_;
};

// The last press starts so far in the past that the first real press falls outside the
// click-to-edit window. Half the minimum is used so that subtracting it from a small clock value
// does not overflow.
ReportListView::ReportListView()
    : last_press_ms_(std::numeric_limits<std::int64_t>::min() / 2),
      double_click_ms_(QApplication::doubleClickInterval()) {
  clock_.start();
  click_timer_.setSingleShot(true);
  select_timer_.setSingleShot(true);
  QObject::connect(&click_timer_, &QTimer::timeout, [this] { OnClickTimer(); });
  QObject::connect(&select_timer_, &QTimer::timeout, [this] { OnSelectTimer(); });
}

ReportListView::~ReportListView() {
  // A view that outlives the wrapper falls back to an empty model when the model goes.
  Detach();
}

// --- setup ---

int ReportListView::Attach(QTreeView* list, unsigned flags, int header_icon_a, int header_icon_b, int icon_width,
                           int icon_height) {
  (void)header_icon_a;  // the header draws its sort arrows itself
  (void)header_icon_b;
  // Refuses a missing list, a second attachment of this wrapper and a list that already carries a
  // report list's record. Everything below changes the list, so the test comes first.
  if (!list || list_ || SubclassRecord::Find(list, kTagReportList)) return 0;
  list_ = list;
  flags_ = flags & 0x00FFFFFFu;
  icon_width_ = icon_width;
  icon_height_ = icon_height;
  scale_ = ScaleFactorOf(list);

  if (!model_) model_ = std::make_unique<ReportListModel>();
  // The model hands over a row's image number, which is an index into icon_ids_; one out of range
  // gives an empty icon. The function captures this wrapper, so Detach takes it out of the model
  // again.
  model_->SetImageSource([this](int image) -> QIcon {
    if ((flags_ & kListNoImages) || image < 0 || image >= static_cast<int>(icon_ids_.size())) return {};
    return IconResources::Icon(icon_ids_[static_cast<std::size_t>(image)]);
  });
  delegate_ = std::make_unique<ReportListDelegate>();
  delegate_->SetDrawHook(&ReportListView::OnDrawCell, this);

  list->setModel(model_.get());
  // The view does not own its delegates, so the old one is remembered here for Detach to put back
  // before ours is destroyed.
  previous_delegate_ = list->itemDelegate();
  list->setItemDelegate(delegate_.get());
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Sorting by the view is off, so that setting the sort indicator only draws the arrow; the rows
  // are put in order by SortByColumn.
  list->setSortingEnabled(false);
  list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  QHeaderView* header = list->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSectionsClickable(flags_ & kListSortOnClick);
  header->setSectionsMovable(extended_style_ & kListExHeaderDragDrop);
  header->setMinimumSectionSize(0);
  ApplyIconSize();

  // A list made sorted keeps its first column in order from the start.
  if (list->property("quillmar_sorted").toBool()) {
    sort_column_ = 0;
    sort_ascending_ = true;
  } else {
    sort_column_ = -1;
  }
  ShowSortIndicator();

  const QString separator = QLocale().groupSeparator();
  thousands_separator_ = separator.isEmpty() ? std::u16string(u".") : FromQString(separator).str();

  column_menu_.CreatePopup(list, &ReportListView::OnColumnMenuCommand, this);

  // Each connection below has this object as its context, so destroying it in Detach cuts them all
  // at once, although the list and its header live on.
  connections_ = std::make_unique<QObject>();
  QObject* context = connections_.get();
  if (header) {
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(header, &QHeaderView::customContextMenuRequested, context,
                     [this](const QPoint& position) { OpenColumnMenu(position); });
    QObject::connect(header, &QHeaderView::sectionClicked, context, [this](int column) {
      if (flags_ & kListSortOnClick) SortByColumn(column);
    });
    // Widths set through ResizeColumn raise adjusting_columns_ and leave an open editor alone; a
    // resize from elsewhere, such as a dragged header edge, changes the cell's place and cancels
    // the edit.
    QObject::connect(header, &QHeaderView::sectionResized, context, [this](int, int, int) {
      if (adjusting_columns_ == 0) EndEdit(false);
    });
    QObject::connect(header, &QHeaderView::sectionHandleDoubleClicked, context, [this](int) { EndEdit(false); });
    QObject::connect(header, &QHeaderView::sectionMoved, context, [this](int, int, int) { EndEdit(false); });
  }
  QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, context,
                   [this](int) { CancelEditForScroll(); });
  QObject::connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, context,
                   [this](int) { CancelEditForScroll(); });
  QObject::connect(list, &QAbstractItemView::clicked, context, [this](const QModelIndex& index) {
    if (click_ && index.isValid()) click_(index.row(), index.column(), model_->ItemData(index.row()), user_);
  });
  QObject::connect(list, &QAbstractItemView::doubleClicked, context, [this](const QModelIndex& index) {
    if (double_click_ && index.isValid()) {
      double_click_(index.row(), index.column(), model_->ItemData(index.row()), user_);
    }
  });
  QObject::connect(list, &QAbstractItemView::activated, context, [this](const QModelIndex&) {
    const int row = FirstSelectedRow();
    if (activate_ && row >= 0) activate_(row, model_->ItemData(row), user_);
  });
  // Taken only after setModel above, which gives the view a new selection model; connections made
  // to the earlier one would not report these rows.
  QItemSelectionModel* selection = list->selectionModel();
  QObject::connect(selection, &QItemSelectionModel::selectionChanged, context,
                   [this](const QItemSelection& selected, const QItemSelection& deselected) {
                     OnSelectionChanged(selected, deselected);
                   });
  QObject::connect(selection, &QItemSelectionModel::currentChanged, context,
                   [this](const QModelIndex& current, const QModelIndex& previous) {
                     OnCurrentChanged(current, previous);
                   });

  viewport_record_.Attach(list->viewport(), &ReportListView::OnViewportEvent, this);
  if (!list_record_.Attach(list, &ReportListView::OnListEvent, this)) {
    Detach();
    return 0;
  }
  return 1;
}

// Undoes Attach; the destructor calls it whether or not a list is attached, and a failed Attach
// calls it too. The edit is cancelled first, while the list and the event records are still in
// place. The timers stop so that no pending click opens an editor later. The model stays, together
// with its rows.
void ReportListView::Detach() {
  EndEdit(false);
  click_timer_.stop();
  select_timer_.stop();
  flags_ &= ~kListClickEditArmed;
  list_record_.Detach();
  viewport_record_.Detach();
  connections_.reset();
  column_menu_.DestroyPopup();
  if (list_) {
    if (list_->itemDelegate() == delegate_.get()) list_->setItemDelegate(previous_delegate_);
    list_->header()->setContextMenuPolicy(Qt::DefaultContextMenu);
  }
  previous_delegate_ = nullptr;
  delegate_.reset();
  if (model_) model_->SetImageSource({});
  // With kListSharedImages the icon table outlives the attachment, so the rows' image indices stay
  // valid for the next Attach.
  if (!(flags_ & kListSharedImages)) icon_ids_.clear();
  list_ = nullptr;
}

void ReportListView::SetCallbacks(ItemCallback click, RowCallback right_click, ItemCallback double_click,
                                  RowCallback selection, RowCallback activate, RowCallback selection_cleared,
                                  RowCallback delete_item, void* user) {
  click_ = click;
  right_click_ = right_click;
  double_click_ = double_click;
  selection_ = selection;
  activate_ = activate;
  selection_cleared_ = selection_cleared;
  delete_item_ = delete_item;
  user_ = user;
}

void ReportListView::SetMoreCallbacks(RowCallback return_key, KeyCallback key_down, CompareCallback compare,
                                      CustomDrawCallback custom_draw, CursorCallback cursor) {
  return_key_ = return_key;
  key_down_ = key_down;
  compare_ = compare;
  custom_draw_ = custom_draw;
  cursor_ = cursor;
  if (list_) list_->viewport()->update();
}

void ReportListView::SetEditCallbacks(BeginEditCallback begin_edit, EndEditCallback end_edit,
                                      ComboFillCallback combo_fill, ComboEndCallback combo_end,
                                      SelectToEditCallback select_to_edit, void* edit_user) {
  begin_edit_ = begin_edit;
  end_edit_ = end_edit;
  combo_fill_ = combo_fill;
  combo_end_ = combo_end;
  select_to_edit_ = select_to_edit;
  edit_user_ = edit_user;
}

// Only the bits in the mask change: from 0x30, mask 0x10 with styles 0 leaves 0x20. A mask of zero
// means every bit. The value is kept even with no list attached, and Attach reads it for the
// header's movable sections.
void ReportListView::SetExtendedStyle(unsigned mask, unsigned styles) {
  if (mask == 0) mask = 0xFFFFFFFFu;
  extended_style_ = (extended_style_ & ~mask) | (styles & mask);
  if (!list_) return;
  list_->header()->setSectionsMovable(extended_style_ & kListExHeaderDragDrop);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setAllColumnsShowFocus(extended_style_ & kListExFullRowSelect);
}

// Returns the index that rows pass as their image, or -1 when images are off or the icon does not
// exist. The same icon added twice gets two indices. The refresh lets rows that already name the
// new index show their icon.
int ReportListView::AddIcon(int icon_id) {
  if (flags_ & kListNoImages) return -1;
  if (!IconResources::Exists(icon_id)) return -1;
  icon_ids_.push_back(icon_id);
  if (model_) model_->RefreshAll();
  return static_cast<int>(icon_ids_.size()) - 1;
}

void ReportListView::ApplyIconSize() {
  if (!list_) return;
  const int dpi = static_cast<int>(scale_ * kBaseDpi);
  const int width = icon_width_ > 0 ? static_cast<int>(icon_width_ * scale_) : SmallIconSize(dpi);
  const int height = icon_height_ > 0 ? static_cast<int>(icon_height_ * scale_) : SmallIconSize(dpi);
  list_->setIconSize(QSize(width, height));
}

// --- columns ---

void ReportListView::ResizeColumn(int column, int width) {
  // The header reports the new size while resizeSection still runs, so the counter is raised
  // around it to keep that handler from ending an edit. The width is in pixels; a negative one
  // becomes 0, which hides the column.
  ++adjusting_columns_;
  list_->header()->resizeSection(column, std::max(0, width));
  --adjusting_columns_;
}

// The width is given at scale 1.0 and turned into pixels here, unlike in SetColumnWidth, which
// takes pixels. With a size-to-content flag that width is then replaced by the measured one.
// Returns the new column's index, or -1 without a list.
int ReportListView::InsertColumn(std::u16string_view text, int index, int width, int format, int size_flags) {
  if (!list_ || !model_) return -1;
  const int column = model_->InsertColumn(index, ToQString(text), format);
  ResizeColumn(column, static_cast<int>(width * scale_));
  if (size_flags == kColumnSizeToContent || size_flags == kColumnSizeToContentAndHeader) {
    // Called through the base class because QTreeView makes this method protected.
    int wanted = static_cast<QAbstractItemView*>(list_.data())->sizeHintForColumn(column);
    if (size_flags == kColumnSizeToContentAndHeader) wanted = std::max(wanted, list_->header()->sectionSizeHint(column));
    ResizeColumn(column, wanted);
  }
  return column;
}

int ReportListView::GetColumnText(int index, WideString* text) const {
  if (!model_ || index < 0 || index >= model_->columnCount()) return 0;
  if (text) *text = FromQString(model_->ColumnText(index));
  return 1;
}

int ReportListView::SetColumnWidth(int index, int width) {
  if (!list_ || index < 0 || index >= GetColumnCount()) return 0;
  ResizeColumn(index, width);
  return 1;
}

int ReportListView::GetColumnWidth(int index) const {
  if (!list_ || index < 0 || index >= GetColumnCount()) return 0;
  return list_->header()->sectionSize(index);
}

int ReportListView::GetColumnCount() const { return list_ ? list_->header()->count() : 0; }

// The order is stored by position from the left, the widths by logical column. Widths are divided
// by the scale, so 150 pixels at 1.5 are saved as 100 and fit a screen of another DPI when
// restored. Returns 0 for a list without columns or an empty block.
int ReportListView::SaveColumns(std::vector<std::uint8_t>* block) const {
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

int ReportListView::RestoreColumns(std::span<const std::uint8_t> block) {
  const int count = GetColumnCount();
  ColumnLayout layout;
  if (!DecodeColumnLayout(block, count, &layout)) return 0;
  QHeaderView* header = list_->header();
  LockRedraw(false);
  ++adjusting_columns_;
  for (int position = 0; position < count; ++position) {
    // Places fill up from the left, and each section is looked up afresh because earlier moves
    // shift the rest. To get the order 2, 0, 1 from 0, 1, 2, the first step brings section 2 to
    // the front, and the other two steps find their sections already in place.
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

int ReportListView::InsertItem(std::u16string_view text, int image, std::uint32_t item_data, int position) {
  if (!model_) return -1;
  return model_->InsertRow(position, ToQString(text), image, item_data);
}

int ReportListView::SetItemText(std::u16string_view text, int column, int row) {
  if (!model_ || !model_->HasRow(row) || column < 0 || column >= model_->columnCount()) return 0;
  // An editor open on this very cell holds the older text; it is cancelled so that a later commit
  // cannot overwrite the new one.
  if (editor_ && edit_row_ == row && edit_column_ == column) EndEdit(false);
  return model_->SetText(row, column, ToQString(text)) ? 1 : 0;
}

// The output is emptied before the checks, so a bad row or column leaves an empty text and not an
// old one. Longer texts are cut at kListTextLimit.
int ReportListView::GetItemText(WideString* text, int column, int row) const {
  if (!text) return 0;
  text->Clear();
  if (!model_ || !model_->HasRow(row) || column < 0 || column >= model_->columnCount()) return 0;
  *text = FromQString(model_->Text(row, column).left(static_cast<qsizetype>(kListTextLimit)));
  return 1;
}

int ReportListView::GetItem(int row, WideString* text, std::uint32_t* item_data, int column, int* image) const {
  if (!model_ || !model_->HasRow(row)) return 0;
  if (text) GetItemText(text, column, row);
  if (item_data) *item_data = model_->ItemData(row);
  if (image) *image = model_->Image(row);
  return 1;
}

// Finds the next selected row after start_row, so -1 starts at row 0 and passing back the row
// found walks the whole selection: with rows 2 and 5 selected, -1 finds 2, 2 finds 5, and 5 makes
// the call return 0.
int ReportListView::GetSelectedItem(int* row, WideString* text, std::uint32_t* item_data, int start_row,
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

int ReportListView::FindItemByData(int start_row, std::uint32_t item_data, int* row) const {
  if (!model_) return 0;
  for (int candidate = std::max(start_row + 1, 0); candidate < model_->rowCount(); ++candidate) {
    if (model_->ItemData(candidate) == item_data) {
      if (row) *row = candidate;
      return 1;
    }
  }
  return 0;
}

// Adds the row to the selection or takes it out, leaving other rows as they are. The current index
// moves with NoUpdate, since a selecting command there would alter the selection as well. Without
// columns there is no index to select, hence the test.
int ReportListView::SelectItem(int row, bool on) {
  if (!list_ || !model_ || !model_->HasRow(row) || model_->columnCount() == 0) return 0;
  QItemSelectionModel* selection = list_->selectionModel();
  const QModelIndex index = model_->index(row, 0);
  if (on) {
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  } else {
    selection->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    if (selection->currentIndex().row() == row) selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  return 1;
}

void ReportListView::SelectAll(bool on) {
  if (!list_ || !model_) return;
  LockRedraw(false);
  if (on) {
    list_->selectAll();
  } else {
    list_->selectionModel()->clearSelection();
  }
  LockRedraw(true);
}

// The order matters: an editor on the row is cancelled first, the callback then gets the row
// number and data while the row still exists, and the row goes last. An editor further down moves
// up with its cell, so an edit in row 5 counts as row 4 once row 3 is deleted.
int ReportListView::DeleteItem(int row) {
  if (!model_ || !model_->HasRow(row)) return 0;
  if (editor_ && edit_row_ == row) EndEdit(false);
  const std::uint32_t item_data = model_->ItemData(row);
  if (delete_item_) delete_item_(row, item_data, user_);
  if (editor_ && edit_row_ > row) --edit_row_;
  return model_->RemoveRow(row) ? 1 : 0;
}

void ReportListView::DeleteAllItems() {
  if (!model_) return;
  EndEdit(false);
  // While this is set, the selection callbacks and the select-to-edit timer stay quiet as the rows
  // vanish.
  flags_ |= kListDeletingAll;
  // Every row is reported as row 0, the way deleting the first row until none is left
  // would report it; the rows then go in one step.
  if (delete_item_) {
    for (int row = 0; row < model_->rowCount(); ++row) delete_item_(0, model_->ItemData(row), user_);
  }
  model_->RemoveAllRows();
  flags_ &= ~kListDeletingAll;
}

int ReportListView::GetItemCount() const { return model_ ? model_->rowCount() : 0; }

int ReportListView::GetSubItemRect(int row, int column, QRect* rect) const {
  if (!list_ || !model_ || !model_->HasRow(row) || column < 0 || column >= model_->columnCount()) return 0;
  const QRect label = ReportListDelegate::LabelRect(list_, model_->index(row, column));
  if (label.isEmpty()) return 0;
  if (rect) *rect = label;
  return 1;
}

int ReportListView::SubItemHitTest(int x, int y, int* row, int* column) const {
  if (!list_) return 0;
  const QModelIndex index = list_->indexAt(QPoint(x, y));
  if (!index.isValid()) return 0;
  if (row) *row = index.row();
  if (column) *column = index.column();
  return 1;
}

// Calls nest: the first lock turns painting off and the last unlock turns it on again and repaints
// header and rows, so SelectAll inside a caller's own lock does not repaint too early. An unlock
// without a lock is ignored.
void ReportListView::LockRedraw(bool redraw) {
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

void ReportListView::SetTextColor(const QColor& colour) {
  if (!list_) return;
  QPalette palette = list_->palette();
  palette.setColor(QPalette::Text, colour);
  list_->setPalette(palette);
}

void ReportListView::SetBackColor(const QColor& colour) {
  if (!list_) return;
  QPalette palette = list_->palette();
  palette.setColor(QPalette::Base, colour);
  list_->setPalette(palette);
}

// --- editing ---

QComboBox* ReportListView::combo_editor() const { return qobject_cast<QComboBox*>(editor_.data()); }

QLineEdit* ReportListView::EditField() const {
  if (auto* edit = qobject_cast<QLineEdit*>(editor_.data())) return edit;
  if (QComboBox* combo = combo_editor()) return combo->lineEdit();
  return nullptr;
}

// Opens an editor over one cell and returns 1, or 0 if none opens. The steps run in a fixed order:
// an open edit is committed, the list takes the focus, the row is selected, begin_edit_ chooses
// the kind of editor or refuses, and only then is the widget made, filled and watched. The
// selection and the focus have thus moved even when the callback refuses. The edit stays open
// until EndEdit, which is reached from events of the editor, the list and the click filter.
int ReportListView::BeginEdit(int row, int column) {
  if (row < 0 || !list_ || !model_ || !model_->HasRow(row) || column < 0 || column >= model_->columnCount()) {
    return 0;
  }
  if (editor_) EndEdit(true);
  if (editor_) return 0;  // the ending edit is still on its way out
  list_->setFocus(Qt::OtherFocusReason);
  if (!(flags_ & kListOwnEditors)) return 0;

  const QModelIndex index = model_->index(row, column);
  QItemSelectionModel* selection = list_->selectionModel();
  selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  const std::uint32_t item_data = model_->ItemData(row);

  const int answer = begin_edit_ ? begin_edit_(this, row, column, item_data, nullptr, edit_user_) : kEditWithEditBox;
  if (answer == kEditRefused) {
    flags_ &= ~kListEditFromSelect;
    return 0;
  }

  // Scrolling comes before the editor exists, because a moving scroll bar cancels an open edit. It
  // also has to precede the measuring, which depends on where the cell ends up.
  list_->scrollTo(index);
  QRect rect = ReportListDelegate::LabelRect(list_, index);
  if (rect.isEmpty()) {
    flags_ &= ~kListEditFromSelect;
    return 0;
  }
  // The editor sits inside the cell's grid lines; the first column keeps clear of its edge.
  const bool last_column = column == model_->columnCount() - 1;
  if (column == 0) {
    // At a scale of 1.5 the edge is 3 pixels, so the right side moves in by 6.
    rect.setRight(rect.right() - 2 * static_cast<int>(kEdgeWidth * scale_));
  } else {
    rect.adjust(1, 0, last_column ? 0 : -1, 0);
  }

  QWidget* viewport = list_->viewport();
  const QString text = model_->Text(row, column).left(static_cast<qsizetype>(kListTextLimit));
  QWidget* editor = nullptr;
  if (answer == kEditWithEditBox) {
    auto* edit = new QLineEdit(viewport);
    edit->setObjectName(QStringLiteral("Edit"));
    edit->setFrame(true);
    edit->setFont(list_->font());
    edit->setTextMargins(0, 0, 0, 0);
    const int format = model_->ColumnFormat(column);
    edit->setAlignment((format == kColumnCenter  ? Qt::AlignHCenter
                        : format == kColumnRight ? Qt::AlignRight
                                                 : Qt::AlignLeft) |
                       Qt::AlignVCenter);
    edit->setGeometry(rect);
    edit->setText(text);
    edit->selectAll();
    editor = edit;
  } else {
    auto* combo = new QComboBox(viewport);
    combo->setObjectName(QStringLiteral("ComboBox"));
    combo->setFont(list_->font());
    combo->setEditable(answer != kEditWithDropDownList);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Records which kind of combo box is open, because HandleEditorFocusOut waits for the text
    // field to lose the focus in one kind and for the box itself in the other.
    flags_ |= answer == kEditWithDropDownList ? kListComboListEditor : kListComboEditor;
    const int height = combo->sizeHint().height();
    // Centred on the cell, keeping its own height and the cell's width.
    const int offset = (rect.height() - height + 2) / 2;
    // A box 24 pixels high over a cell of 20 gets the offset (20 - 24 + 2) / 2 = -1 and starts one
    // pixel above the cell.
    combo->setGeometry(rect.left(), rect.top() + offset, rect.width(), height);
    if (combo->isEditable()) combo->setEditText(text);
    editor = combo;
  }
  // Set before the fill callback runs, so that a callback that asks for the edit field or ends the
  // edit finds it open.
  editor_ = editor;
  edit_row_ = row;
  edit_column_ = column;
  if (QComboBox* combo = combo_editor()) {
    if (combo_fill_) combo_fill_(this, row, column, item_data, combo, edit_user_);
    if (combo->lineEdit()) combo_edit_record_.Attach(combo->lineEdit(), &ReportListView::OnEditorEvent, this);
  }
  if (!editor_) return 0;  // the fill callback ended the edit
  editor_record_.Attach(editor, &ReportListView::OnEditorEvent, this);
  editor->show();
  // An edit started by selecting a row leaves the focus on the list, where it was put above, so
  // the keys still go to the list.
  if (!(flags_ & kListEditFromSelect)) editor->setFocus(Qt::OtherFocusReason);
  if (!click_watch_) click_watch_ = std::make_unique<ClickWatch>(this);
  qApp->installEventFilter(click_watch_.get());
  return 1;
}

// Closes the editor and returns 1, or 0 if there is none or it is already closing. The text is
// read first, then the callbacks are asked, then the editor is taken down, and the model gets the
// text last. For a cancelled edit the callbacks see a null text or combo box. An answer of 0 keeps
// the old cell text; for a combo box the answer of combo_end_ replaces that of end_edit_.
int ReportListView::EndEdit(bool commit) {
  if (!editor_ || (flags_ & kListEndingEdit)) return 0;
  // A callback that calls EndEdit again returns at the test above, and one that calls BeginEdit is
  // turned away because editor_ is still set.
  flags_ |= kListEndingEdit;
  QComboBox* combo = combo_editor();
  const WideString text = combo ? FromQString(combo->currentText())
                                : FromQString(static_cast<QLineEdit*>(editor_.data())->text());
  flags_ &= ~(kListComboEditor | kListComboListEditor);
  const int row = edit_row_;
  const int column = edit_column_;
  const std::uint32_t item_data = model_ ? model_->ItemData(row) : 0;

  int result = 1;
  if (end_edit_) result = end_edit_(this, row, column, item_data, commit ? &text : nullptr, edit_user_);
  if (combo && combo_end_) result = combo_end_(this, row, column, item_data, commit ? combo : nullptr, edit_user_);

  if (click_watch_) qApp->removeEventFilter(click_watch_.get());
  editor_record_.Detach();
  combo_edit_record_.Detach();
  QWidget* editor = editor_;
  // Cleared before the focus moves and the editor hides, so that the focus loss this causes finds
  // no open edit and cannot commit a second time.
  editor_ = nullptr;
  edit_row_ = -1;
  edit_column_ = -1;
  if (editor) {
    // The list takes the focus back, so the keyboard stays with it after the edit.
    const bool had_focus = IsInside(QApplication::focusWidget(), editor);
    if (combo) combo->hidePopup();
    if (had_focus && list_) list_->setFocus(Qt::OtherFocusReason);
    editor->hide();
    // Deleted later: this may run inside one of the editor's own event handlers.
    editor->deleteLater();
  }
  flags_ &= ~(kListEditFromSelect | kListEndingEdit);
  if (commit && result != 0 && model_) model_->SetText(row, column, ToQString(text.view()));
  return 1;
}

int ReportListView::IsEditing() const { return (editor_ || (flags_ & kListEndingEdit)) ? 1 : 0; }

void ReportListView::CancelEditForScroll() {
  // Scrolling moves the cell away from under the editor.
  EndEdit(false);
}

void ReportListView::HandleOutsideClick(QWidget* target, const QPoint& global_position) {
  // Qt offers a press that a widget ignores to its parent as well, so the filter may call this
  // several times for one click; once the edit has ended, the rest stop here.
  if (!editor_ || !list_) return;
  if (IsInside(target, editor_)) return;
  // The open list of a combo editor is a window of its own.
  if (QComboBox* combo = combo_editor()) {
    if (combo->view() && IsInside(target, combo->view()->window())) return;
    // A press in the list ends a combo edit through the list's own handling.
    if (IsInside(target, list_->viewport())) return;
  }
  // The list's client area holds its rows and its header, not its scroll bars.
  const bool on_scroll_bar =
      IsInside(target, list_->verticalScrollBar()) || IsInside(target, list_->horizontalScrollBar());
  const bool in_list = !on_scroll_bar && IsInside(target, list_) &&
                       list_->rect().contains(list_->mapFromGlobal(global_position));
  EndEdit(in_list);
}

int ReportListView::HandleEditorFocusOut(QWidget* window, QEvent* event) {
  const auto reason = static_cast<QFocusEvent*>(event)->reason();
  // The combo box's own list taking the focus for a moment is not the end of the edit.
  if (reason == Qt::PopupFocusReason) return 0;
  if (IsInside(QApplication::focusWidget(), editor_)) return 0;
  if (reason == Qt::MouseFocusReason) {
    // The press that moved the focus comes next and decides between commit and cancel;
    // only when no press ended the edit does the focus loss commit it.
    QPointer<QWidget> editor = editor_;
    if (!connections_) return 0;
    // Tied to connections_, so a Detach before the timer fires drops the call.
    QTimer::singleShot(0, connections_.get(), [this, editor, window = QPointer<QWidget>(window)] {
      // By the time this runs the edit may have ended or another begun, so the editor must still
      // be the same one and still be without the focus. The repeated event carries another reason
      // and so passes the mouse test above instead of waiting again.
      if (editor && editor == editor_ && window && !IsInside(QApplication::focusWidget(), editor)) {
        QFocusEvent again(QEvent::FocusOut, Qt::OtherFocusReason);
        HandleEditorFocusOut(window, &again);
      }
    });
    return 0;
  }
  QComboBox* combo = combo_editor();
  if (combo) {
    // An editable combo box ends when its text field loses the focus.
    const bool from_field = window == combo->lineEdit();
    if ((flags_ & kListComboEditor) ? from_field : window == combo) EndEdit(true);
  } else if (!(flags_ & kListEditFromSelect)) {
    EndEdit(true);
  }
  return 0;
}

// Returns 1 for a key that is used up here. Tab and Shift+Tab commit and open the neighbouring
// cell of the same row, by column index and not by place on the screen; at either end the edit
// just closes. keep_other_keys is true when the event is the editor's own and false when it
// belongs to a combo box's inner field.
int ReportListView::HandleEditorKey(QWidget* window, QEvent* event, bool keep_other_keys) {
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
      const int row = edit_row_;
      const int column = edit_column_;
      EndEdit(true);
      if (back && column > 0) {
        BeginEdit(row, column - 1);
      } else if (!back && column + 1 < GetColumnCount()) {
        BeginEdit(row, column + 1);
      }
      return 1;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // An open drop-down takes Enter as the choice of its item.
      if (QComboBox* combo = combo_editor(); combo && combo->view() && combo->view()->isVisible()) break;
      EndEdit(true);
      return 1;
    case Qt::Key_Escape:
      if (QComboBox* combo = combo_editor(); combo && combo->view() && combo->view()->isVisible()) break;
      EndEdit(false);
      return 1;
    default:
      break;
  }
  if (!keep_other_keys) return 0;
  // Other keys belong to the editor alone: what it does not use must not reach the list,
  // which would move its selection away from under the editor.
  editor_record_.CallPrevious(window, event);
  event->accept();
  return 1;
}

int ReportListView::OnEditorEvent(QWidget* window, QEvent* event, void* user) {
  auto* self = static_cast<ReportListView*>(user);
  if (!self->editor_) return 0;
  switch (event->type()) {
    case QEvent::FocusOut:
      return self->HandleEditorFocusOut(window, event);
    case QEvent::ShortcutOverride: {
      // Enter, Escape and Tab are the editor's, not the dialog's.
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab ||
          key == Qt::Key_Backtab) {
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // matching it against shortcuts.
        event->accept();
        return 1;
      }
      return 0;
    }
    case QEvent::KeyPress:
      // Keys the text field of an editable combo box does not use go on to the combo box.
      return self->HandleEditorKey(window, event, window == self->editor_);
    default:
      return 0;
  }
}

// --- the list's own events ---

int ReportListView::OnListEvent(QWidget* window, QEvent* event, void* user) {
  (void)window;
  auto* self = static_cast<ReportListView*>(user);
  if (event->type() == QEvent::ScreenChangeInternal) {
    // Moved to a screen of another DPI along with its window.
    if (ScaleFactorOf(self->list_) != self->scale_) self->Rescale();
    return 0;
  }
  if (event->type() != QEvent::KeyPress) return 0;
  auto* key = static_cast<QKeyEvent*>(event);
  const int row = self->FirstSelectedRow();
  const std::uint32_t item_data = row >= 0 ? self->model_->ItemData(row) : 0;
  if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && self->return_key_ && row >= 0) {
    self->return_key_(row, item_data, self->user_);
    return 1;
  }
  if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier)) {
    self->SelectAll(true);
    return 1;
  }
  if (self->key_down_) self->key_down_(row, item_data, key->key(), self->user_);
  return 0;
}

// Watches the rows' area without consuming an event: each branch returns 0, so the view still does
// its own selecting and scrolling.
int ReportListView::OnViewportEvent(QWidget* window, QEvent* event, void* user) {
  auto* self = static_cast<ReportListView*>(user);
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
      // On the release of the left button, buttons() no longer contains it, so both a release and
      // a free move get through, while dragging with the button held does not.
      if ((self->flags_ & kListOwnEditors) && !(mouse->buttons() & Qt::LeftButton)) {
        self->HandleButtonUpOrMove(position);
      }
      if (event->type() == QEvent::MouseMove && self->cursor_) {
        int row = -1;
        int column = -1;
        if (self->SubItemHitTest(position.x(), position.y(), &row, &column) &&
            self->cursor_(row, column, self->model_->ItemData(row), self->user_) == 1) {
          return 0;
        }
        window->unsetCursor();
      }
      return 0;
    }
    case QEvent::MouseButtonDblClick:
      if (self->flags_ & kListOwnEditors) {
        // The first click of the pair may already have started the timer; a double click must not
        // end in an editor.
        self->flags_ &= ~kListClickEditArmed;
        self->click_timer_.stop();
      }
      self->EndEdit(false);
      return 0;
    case QEvent::Wheel:
      self->EndEdit(false);
      return 0;
    case QEvent::ContextMenu:
      if (self->right_click_) {
        const int row = self->FirstSelectedRow();
        self->right_click_(row, row >= 0 ? self->model_->ItemData(row) : 0, self->user_);
      }
      return 0;
    default:
      return 0;
  }
}

// --- click-to-edit ---

void ReportListView::SetTickSource(TickSource source, void* user) {
  tick_source_ = source;
  tick_user_ = user;
}

std::int64_t ReportListView::Now() { return tick_source_ ? tick_source_(tick_user_) : clock_.elapsed(); }

// First step of click-to-edit: a press within 3000 ms of the one before arms it. Presses at 10000
// and 12500 do so, presses at 10000 and 13500 do not. The release then starts the timer, and
// OnClickTimer opens the editor.
void ReportListView::HandleLeftButtonDown(const QPoint& position) {
  if (combo_editor()) {
    EndEdit(true);
    return;
  }
  const std::int64_t now = Now();
  if (now - last_press_ms_ <= kClickToEditWindowMs) {
    click_position_ = position;
    flags_ |= kListClickEditArmed;
    // The row selected before this press changes the selection.
    click_row_ = FirstSelectedRow();
  }
  last_press_ms_ = now;
}

void ReportListView::HandleButtonUpOrMove(const QPoint& position) {
  if (!(flags_ & kListClickEditArmed) || position != click_position_) return;
  flags_ &= ~kListClickEditArmed;
  // Waits one and a half double-click intervals, 600 ms for an interval of 400, so that a double
  // click can still stop the timer. With select_to_edit_ set the edit starts almost at once.
  click_timer_.start(select_to_edit_ ? 1 : double_click_ms_ * 3 / 2);
}

void ReportListView::OnClickTimer() {
  flags_ &= ~kListClickEditArmed;
  click_timer_.stop();
  if (!list_ || !list_->hasFocus()) return;
  int row = -1;
  int column = -1;
  // The row under the click must be the one that was first in the selection before the press, so a
  // click that merely selects a new row does not edit it.
  if (SubItemHitTest(click_position_.x(), click_position_.y(), &row, &column) && row == click_row_) {
    BeginEdit(row, column);
  }
}

// --- selection ---

int ReportListView::FirstSelectedRow() const {
  if (!list_ || !model_) return -1;
  const QItemSelectionModel* selection = list_->selectionModel();
  if (!selection || !selection->hasSelection()) return -1;
  int first = -1;
  for (const QItemSelectionRange& range : selection->selection()) {
    if (first < 0 || range.top() < first) first = range.top();
  }
  return first;
}

// Reports each changed row once, in ascending order, without saying whether it was selected or
// deselected: moving from row 5 to row 2 calls back for 2 and then for 5. The cleared callback
// follows when nothing is left selected.
void ReportListView::OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  if (flags_ & kListDeletingAll) return;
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
    if (selection_) selection_(row, model_->ItemData(row), user_);
  }
  // OnCurrentChanged starts the same timer; a restart replaces the pending one, so one click that
  // changes both asks select_to_edit_ once.
  if (select_to_edit_ && !rows.empty()) select_timer_.start(1);
  if (!list_->selectionModel()->hasSelection() && selection_cleared_) selection_cleared_(-1, 0, user_);
}

void ReportListView::OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
  (void)current;
  (void)previous;
  if (select_to_edit_ && !(flags_ & kListDeletingAll)) select_timer_.start(1);
}

// Runs from the timer, after the view has finished changing its selection. select_to_edit_ names
// the column to edit in the first selected row, or -1 for none.
void ReportListView::OnSelectTimer() {
  if (!select_to_edit_) return;
  const int row = FirstSelectedRow();
  if (row < 0) return;
  const int column = select_to_edit_(this, row, edit_user_);
  if (column == -1) return;
  flags_ |= kListEditFromSelect;
  BeginEdit(row, column);
}

// --- drawing ---

int ReportListView::OnDrawCell(CustomDrawRequest* request, void* user) {
  auto* self = static_cast<ReportListView*>(user);
  if (!self->custom_draw_) return kCustomDrawDefault;
  request->list = self;
  return self->custom_draw_(request, self->user_);
}

// --- column menu ---

void ReportListView::OpenColumnMenu(const QPoint& header_position) {
  if (!(flags_ & kListColumnMenu) || !list_ || !column_menu_.menu()) return;
  column_menu_.RemoveAll();
  for (int column = 0; column < GetColumnCount(); ++column) {
    const unsigned state = GetColumnWidth(column) != 0 ? kMenuItemChecked : 0;
    // The command is the column number plus a fixed base, which OnColumnMenuCommand subtracts
    // again.
    column_menu_.AddMenuItem(column, 0, model_->ColumnText(column).toStdU16String(), state,
                             kColumnMenuFirstCommand + column);
  }
  const QPoint at = list_->header()->viewport()->mapToGlobal(header_position);
  column_menu_.ShowMenu(&at);
}

void ReportListView::OnColumnMenuCommand(int command_id, void* user) {
  auto* self = static_cast<ReportListView*>(user);
  const int column = command_id - kColumnMenuFirstCommand;
  if (column >= 0 && column < self->GetColumnCount()) self->ToggleColumn(column);
}

void ReportListView::ToggleColumn(int column) {
  // A column comes back at a standard width: its old width is not kept while it is hidden.
  SetColumnWidth(column, GetColumnWidth(column) != 0 ? 0 : static_cast<int>(kShownColumnWidth * scale_));
}

// --- sorting ---

void ReportListView::SortByColumn(int column) {
  if (!model_ || column < 0 || column >= model_->columnCount()) return;
  // Sorting moves rows, so the row number of an open edit could point at another row afterwards.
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

bool ReportListView::RowLess(int a, int b) {
  // Descending order swaps the rows rather than negating the answer: negated, two equal rows would
  // each be less than the other, which breaks the ordering a sort relies on.
  if (!sort_ascending_) std::swap(a, b);
  if (compare_) {
    int use_default = 0;
    const int answer = compare_(a, b, &use_default, this, user_);
    if (!use_default) return answer < 0;
  }
  const QString text_a = model_->Text(a, sort_column_).left(static_cast<qsizetype>(kListTextLimit));
  const QString text_b = model_->Text(b, sort_column_).left(static_cast<qsizetype>(kListTextLimit));
  return CompareCellTexts(FromQString(text_a).view(), FromQString(text_b).view(), thousands_separator_) < 0;
}

void ReportListView::ShowSortIndicator() {
  if (!list_) return;
  QHeaderView* header = list_->header();
  const bool shown = (flags_ & kListSortArrows) && sort_column_ >= 0;
  header->setSortIndicatorShown(shown);
  if (shown) header->setSortIndicator(sort_column_, sort_ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// --- scale ---

void ReportListView::Rescale() {
  if (list_) Rescale(ScaleFactorOf(list_));
}

// Widths are taken back to scale 1.0, multiplied by the new scale and cut to whole pixels: 101 at
// 1.0 becomes 151 at 1.5. The edit is cancelled because its editor was placed for the old widths.
void ReportListView::Rescale(double new_scale) {
  if (!list_ || new_scale <= 0) return;
  EndEdit(false);
  const double old_scale = scale_;
  scale_ = new_scale;
  ApplyIconSize();
  LockRedraw(false);
  for (int column = 0; column < GetColumnCount(); ++column) {
    ResizeColumn(column, static_cast<int>(new_scale * (GetColumnWidth(column) / old_scale)));
  }
  LockRedraw(true);
}

}  // namespace quillmar::ui
