// The columns of a list view: inserting them, their widths, and the stored layout of order and widths.
#include "ui/list_view_columns.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

#include "text/qt_text.h"
#include "ui/list_view.h"
#include "ui/list_view_layout.h"

namespace quillmar::ui {

void ListViewColumns::Resize(int column, int width) {
  ++adjusting_;
  list_->list()->header()->resizeSection(column, std::max(0, width));
  --adjusting_;
}

int ListViewColumns::Insert(std::u16string_view text, int index, int width, int format, int size_flags) {
  QTreeView* view = list_->list();
  ListViewModel* model = list_->model();
  if (!view || !model) return -1;
  const int column = model->InsertColumn(index, ToQString(text), format);
  Resize(column, static_cast<int>(width * list_->scale_factor()));
  if (size_flags == kColumnSizeToContent || size_flags == kColumnSizeToContentAndHeader) {
    int wanted = static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column);
    if (size_flags == kColumnSizeToContentAndHeader)
      wanted = std::max(wanted, view->header()->sectionSizeHint(column));
    Resize(column, wanted);
  }
  return column;
}

int ListViewColumns::Text(int index, WideString* text) const {
  const ListViewModel* model = list_->model();
  if (!model || index < 0 || index >= model->columnCount()) return 0;
  if (text) *text = FromQString(model->ColumnText(index));
  return 1;
}

int ListViewColumns::SetWidth(int index, int width) {
  if (!list_->list() || index < 0 || index >= Count()) return 0;
  Resize(index, width);
  return 1;
}

int ListViewColumns::Width(int index) const {
  if (!list_->list() || index < 0 || index >= Count()) return 0;
  return list_->list()->header()->sectionSize(index);
}

int ListViewColumns::Count() const {
  return list_->list() ? list_->list()->header()->count() : 0;
}

int ListViewColumns::Save(std::vector<std::uint8_t>* block) const {
  const int count = Count();
  if (count <= 0 || !block) return 0;
  ColumnLayout layout;
  const QHeaderView* header = list_->list()->header();
  for (int position = 0; position < count; ++position) layout.order.push_back(header->logicalIndex(position));
  for (int column = 0; column < count; ++column) {
    layout.widths.push_back(static_cast<int>(header->sectionSize(column) / list_->scale_factor()));
  }
  *block = EncodeColumnLayout(layout);
  return block->empty() ? 0 : 1;
}

int ListViewColumns::Restore(std::span<const std::uint8_t> block) {
  const int count = Count();
  ColumnLayout layout;
  if (!DecodeColumnLayout(block, count, &layout)) return 0;
  QHeaderView* header = list_->list()->header();
  list_->LockRedraw(false);
  ++adjusting_;
  for (int position = 0; position < count; ++position) {
    header->moveSection(header->visualIndex(layout.order[static_cast<std::size_t>(position)]), position);
  }
  --adjusting_;
  const double factor = list_->scale_factor();
  for (int column = 0; column < count; ++column) {
    Resize(column, static_cast<int>(factor * layout.widths[static_cast<std::size_t>(column)]));
  }
  list_->LockRedraw(true);
  return 1;
}

void ListViewColumns::Rescale(double old_factor, double new_factor) {
  list_->LockRedraw(false);
  for (int column = 0; column < Count(); ++column) {
    Resize(column, static_cast<int>(new_factor * (Width(column) / old_factor)));
  }
  list_->LockRedraw(true);
}

}  // namespace quillmar::ui
