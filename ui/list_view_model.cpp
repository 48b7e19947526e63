// Table model holding the list view's rows, in the shape the list view control kept them.
#include "ui/list_view_model.h"

#include <algorithm>
#include <numeric>

namespace quillmar::ui {

// Keeps a list's columns and rows in two vectors and serves them to Qt views. Plain rows answer
// from their own fields; owner rows ask the owner source on each read, except for cells whose text
// was set. Both kinds are read through CellText and RowImage. Structural changes run between Qt's
// begin and end calls and other changes are followed by a change signal, so views and persistent
// indices stay in step. ClearSetTexts is different: it changes rows silently and leaves the signal
// to a later AnnounceRowsChanged.
ListViewModel::ListViewModel(QObject* parent) : QAbstractTableModel(parent) {}

int ListViewModel::rowCount(const QModelIndex& parent) const {
  // A valid parent asks for the children of a cell. A table has none, and answering 0 keeps the
  // list flat.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListViewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

Qt::Alignment ListViewModel::AlignmentOf(int format) {
  switch (format) {
    case kColumnRight:
      return Qt::AlignRight | Qt::AlignVCenter;
    case kColumnCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

QString ListViewModel::CellText(const Row& row, int row_index, int column) const {
  const auto at = static_cast<std::size_t>(column);
  // text_set stays empty until the first SetText on an owner row, so its size is tested before the
  // cell's flag is read.
  if (!row.from_owner || (at < row.text_set.size() && row.text_set[at])) return row.texts[at];
  QString text;
  // The null image pointer tells the source that only the text is wanted. Without a source the
  // cell reads as empty.
  if (owner_source_) owner_source_(row_index, column, &text, nullptr);
  return text;
}

int ListViewModel::RowImage(const Row& row, int row_index) const {
  if (!row.from_owner) return row.image;
  int image = kNoImage;
  // Here only the image is wanted, so the text pointer is null. kNoImage stands if the source
  // writes nothing.
  if (owner_source_) owner_source_(row_index, 0, nullptr, &image);
  return image;
}

QVariant ListViewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !HasRow(index.row()) || index.column() >= static_cast<int>(columns_.size())) {
    return {};
  }
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return CellText(row, index.row(), index.column());
    case Qt::ToolTipRole: {
      // The owner's own tip wins, even over a set text. If there is none, the cell's text is used,
      // and an empty text gives a null variant so that no tooltip appears.
      if (QString tip; tool_tip_source_ && tool_tip_source_(index.row(), index.column(), &tip)) return tip;
      const QString text = CellText(row, index.row(), index.column());
      return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(AlignmentOf(columns_[static_cast<std::size_t>(index.column())].format));
    case Qt::DecorationRole: {
      // Like the list view control, only the first column shows the row's image.
      if (index.column() != 0 || !image_source_) return {};
      const int image = RowImage(row, index.row());
      if (image == kNoImage) return {};
      return image_source_(image);
    }
    case Qt::CheckStateRole:
      // The empty variant matters: a view draws a box for Unchecked, but none when the role has no
      // value.
      if (index.column() != 0 || row.check_state == kNoCheck) return {};
      return row.check_state == kChecked ? Qt::Checked : Qt::Unchecked;
    case kItemDataRole:
      return QVariant::fromValue(row.item_data);
    case kImageRole:
      return RowImage(row, index.row());
    default:
      return {};
  }
}

QVariant ListViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size())) {
    // The base class answers for vertical headers and sections out of range; its default display
    // text is the section number counted from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  const Column& column = columns_[static_cast<std::size_t>(section)];
  if (role == Qt::DisplayRole) return column.text;
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(AlignmentOf(column.format));
  return {};
}

Qt::ItemFlags ListViewModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The list's own editors work beside the view; only label editing goes through the view's
  // editing, which the list starts itself (the view has no edit triggers).
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (index.column() == 0 && check_boxes_) flags |= Qt::ItemIsUserCheckable;
  if (index.column() == 0 && labels_editable_) flags |= Qt::ItemIsEditable;
  return flags;
}

bool ListViewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0 || !check_boxes_) return false;
  // This is also true when the row already had the wanted state, because SetChecked counts that as
  // success.
  return SetChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
}

void ListViewModel::SetCheckBoxes(bool on) {
  if (on == check_boxes_) return;
  check_boxes_ = on;
  // Earlier check marks are lost whichever way the switch goes, and the check hook is not called
  // for these changes.
  for (Row& row : rows_) row.check_state = on ? kUnchecked : kNoCheck;
  RefreshAll();
}

bool ListViewModel::SetChecked(int row, bool checked) {
  if (!HasRow(row) || !check_boxes_) return false;
  int& state = rows_[static_cast<std::size_t>(row)].check_state;
  const int wanted = checked ? kChecked : kUnchecked;
  // An unchanged state succeeds without a signal or a hook call, so a hook that sets the same
  // state again does not recurse.
  if (state == wanted) return true;
  state = wanted;
  // Without columns there is no cell to name in the signal, but the state is stored and the hook
  // still runs.
  if (!columns_.empty()) {
    const QModelIndex at = index(row, 0);
    emit dataChanged(at, at, {Qt::CheckStateRole});
  }
  // The hook comes last, when the state is stored and the views know it, so it can read IsChecked.
  // The reference into rows_ is not used after this call.
  if (check_hook_) check_hook_(row, checked);
  return true;
}

bool ListViewModel::IsChecked(int row) const {
  return HasRow(row) && rows_[static_cast<std::size_t>(row)].check_state == kChecked;
}

int ListViewModel::InsertColumn(int index, const QString& text, int format) {
  const int count = static_cast<int>(columns_.size());
  // With three columns, an index of -1 or 9 becomes 3 and the column is appended.
  if (index < 0 || index > count) index = count;
  beginInsertColumns(QModelIndex(), index, index);
  columns_.insert(columns_.begin() + index, Column{text, format});
  // Each row must gain its slot before endInsertColumns, since views may read the new column from
  // then on and CellText indexes texts without a bounds check. An empty text_set stays empty,
  // which means that no cell has a set text.
  for (Row& row : rows_) {
    row.texts.insert(row.texts.begin() + index, QString());
    if (!row.text_set.empty()) row.text_set.insert(row.text_set.begin() + index, false);
  }
  endInsertColumns();
  return index;
}

bool ListViewModel::RemoveColumn(int index) {
  if (index < 0 || index >= static_cast<int>(columns_.size())) return false;
  beginRemoveColumns(QModelIndex(), index, index);
  columns_.erase(columns_.begin() + index);
  for (Row& row : rows_) {
    row.texts.erase(row.texts.begin() + index);
    // Dropping the flag together with the text keeps the flags of later columns lined up with
    // their cells.
    if (!row.text_set.empty()) row.text_set.erase(row.text_set.begin() + index);
  }
  endRemoveColumns();
  return true;
}

bool ListViewModel::SetColumnText(int index, const QString& text) {
  if (index < 0 || index >= static_cast<int>(columns_.size())) return false;
  columns_[static_cast<std::size_t>(index)].text = text;
  emit headerDataChanged(Qt::Horizontal, index, index);
  return true;
}

QString ListViewModel::ColumnText(int index) const {
  if (index < 0 || index >= static_cast<int>(columns_.size())) return {};
  return columns_[static_cast<std::size_t>(index)].text;
}

int ListViewModel::ColumnFormat(int index) const {
  if (index < 0 || index >= static_cast<int>(columns_.size())) return kColumnLeft;
  return columns_[static_cast<std::size_t>(index)].format;
}

int ListViewModel::InsertRow(int position, const QString& text, int image, std::uint32_t item_data) {
  const int count = static_cast<int>(rows_.size());
  if (position < 0 || position > count) position = count;
  Row row;
  // A row's text lives in column 0; a list without columns keeps no texts.
  row.texts.resize(columns_.size());
  if (!columns_.empty()) row.texts[0] = text;
  row.image = image;
  row.item_data = item_data;
  row.check_state = check_boxes_ ? kUnchecked : kNoCheck;
  // The position is clamped by now, as Qt needs the final row number before the vector changes.
  beginInsertRows(QModelIndex(), position, position);
  rows_.insert(rows_.begin() + position, std::move(row));
  endInsertRows();
  return position;
}

int ListViewModel::InsertOwnerRows(int position, std::span<const std::uint32_t> item_data) {
  const int count = static_cast<int>(rows_.size());
  if (position < 0 || position > count) position = count;
  // An empty insert has to leave before beginInsertRows, which would otherwise be given a last row
  // before the first.
  if (item_data.empty()) return position;
  std::vector<Row> added(item_data.size());
  for (std::size_t i = 0; i < added.size(); ++i) {
    added[i].texts.resize(columns_.size());
    added[i].item_data = item_data[i];
    added[i].from_owner = true;
    added[i].check_state = check_boxes_ ? kUnchecked : kNoCheck;
  }
  // The last row is inclusive: three rows at position 5 are announced as 5 to 7.
  beginInsertRows(QModelIndex(), position, position + static_cast<int>(added.size()) - 1);
  rows_.insert(rows_.begin() + position, std::make_move_iterator(added.begin()),
               std::make_move_iterator(added.end()));
  endInsertRows();
  return position;
}

void ListViewModel::ClearSetTexts(int first, int last) {
  // After clamping, a range wholly outside the rows has first above last, and the loop does not
  // run.
  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(rows_.size()) - 1);
  for (int row = first; row <= last; ++row) {
    Row& changed = rows_[static_cast<std::size_t>(row)];
    // Plain rows never have flags, so they are skipped here too and their texts survive.
    if (changed.text_set.empty()) continue;
    changed.text_set.clear();
    // The texts are emptied but not removed, because the vector must keep one entry per column.
    std::fill(changed.texts.begin(), changed.texts.end(), QString());
  }
}

void ListViewModel::AnnounceRowsChanged(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(rows_.size()) - 1);
  if (first > last || columns_.empty()) return;
  emit dataChanged(index(first, 0), index(last, static_cast<int>(columns_.size()) - 1));
}

bool ListViewModel::RemoveRow(int row) {
  if (!HasRow(row)) return false;
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
  return true;
}

void ListViewModel::RemoveAllRows() {
  // A reset invalidates all persistent indices, so views drop their selection and current row. The
  // columns stay.
  beginResetModel();
  rows_.clear();
  endResetModel();
}

bool ListViewModel::SetText(int row, int column, const QString& text) {
  if (!HasRow(row) || column < 0 || column >= static_cast<int>(columns_.size())) return false;
  Row& changed = rows_[static_cast<std::size_t>(row)];
  const auto cell = static_cast<std::size_t>(column);
  if (changed.from_owner) {
    // The set text shows instead of the owner's until the owner says the row changed.
    if (changed.text_set.empty()) changed.text_set.resize(columns_.size());
    // Equal text alone is not enough for an owner row. Setting an empty text on an unflagged cell
    // matches the stored empty string, yet the flag must still be set to hide the owner's text.
    if (changed.text_set[cell] && changed.texts[cell] == text) return true;
    changed.text_set[cell] = true;
  } else if (changed.texts[cell] == text) {
    return true;
  }
  changed.texts[cell] = text;
  const QModelIndex at = index(row, column);
  // The tooltip role is included because a cell's tooltip falls back on its text.
  emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole});
  return true;
}

QString ListViewModel::Text(int row, int column) const {
  if (!HasRow(row) || column < 0 || column >= static_cast<int>(columns_.size())) return {};
  return CellText(rows_[static_cast<std::size_t>(row)], row, column);
}

bool ListViewModel::SetImage(int row, int image) {
  if (!HasRow(row)) return false;
  rows_[static_cast<std::size_t>(row)].image = image;
  if (!columns_.empty()) {
    const QModelIndex at = index(row, 0);
    emit dataChanged(at, at, {Qt::DecorationRole, kImageRole});
  }
  return true;
}

int ListViewModel::Image(int row) const {
  return HasRow(row) ? RowImage(rows_[static_cast<std::size_t>(row)], row) : kNoImage;
}

std::uint32_t ListViewModel::ItemData(int row) const {
  return HasRow(row) ? rows_[static_cast<std::size_t>(row)].item_data : 0;
}

void ListViewModel::SortRows(const std::function<bool(int, int)>& less) {
  if (rows_.size() < 2) return;
  std::vector<int> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  // Only row numbers are sorted here. The rows are still in their old places, so `less` can look
  // them up in the model by the indices it is given.
  std::stable_sort(order.begin(), order.end(), less);

  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Views may create persistent indices while handling layoutAboutToBeChanged, so the list is
  // taken after that signal; taken earlier, it would miss them.
  const QModelIndexList before = persistentIndexList();
  std::vector<int> new_row_of(rows_.size());
  for (std::size_t position = 0; position < order.size(); ++position) {
    // `order` gives the old row at each new position, and this builds the inverse: an order of 2,
    // 0, 1 gives 1, 2, 0, so old row 0 is now row 1.
    new_row_of[static_cast<std::size_t>(order[position])] = static_cast<int>(position);
  }
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  // Each old row occurs once in `order`, so no row is moved from twice.
  for (int old_row : order) sorted.push_back(std::move(rows_[static_cast<std::size_t>(old_row)]));
  rows_ = std::move(sorted);
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& old_index : before) {
    after.push_back(index(new_row_of[static_cast<std::size_t>(old_index.row())], old_index.column()));
  }
  // Both lists must match entry by entry, and the swap must come before layoutChanged, when views
  // read their persistent indices again.
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ListViewModel::RefreshAll() {
  // With no rows or no columns, the last cell would have an index of -1 and there is no range to
  // announce.
  if (rows_.empty() || columns_.empty()) return;
  emit dataChanged(index(0, 0),
                   index(static_cast<int>(rows_.size()) - 1, static_cast<int>(columns_.size()) - 1));
}

}  // namespace quillmar::ui
