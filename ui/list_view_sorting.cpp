// The sort order of a list view: the sorted column and its direction, how rows compare, and
// how the header and the shaded column show it.
#include "ui/list_view_sorting.h"

#include <QHeaderView>
#include <QLocale>
#include <QTreeView>
#include <utility>

#include "text/qt_text.h"
#include "ui/list_view.h"
#include "ui/list_view_sort.h"

namespace quillmar::ui {

void ListViewSorting::Attach(const QTreeView* list) {
  if (list->property("quillmar_sorted").toBool()) {
    column_ = 0;
    ascending_ = true;
  } else if (list->property("quillmar_sorted_descending").toBool()) {
    column_ = 0;
    ascending_ = false;
  } else {
    column_ = -1;
  }
  const QString separator = QLocale().groupSeparator();
  thousands_separator_ = separator.isEmpty() ? std::u16string(u".") : FromQString(separator).str();
}

void ListViewSorting::Turn(int column) {
  if (column == column_) {
    ascending_ = !ascending_;
  } else {
    column_ = column;
    ascending_ = true;
  }
}

void ListViewSorting::SortRows() {
  list_->model()->SortRows([this](int a, int b) { return RowLess(a, b); });
}

bool ListViewSorting::RowLess(int a, int b) const {
  if (!ascending_) std::swap(a, b);
  const ListView::Callbacks& callbacks = list_->callbacks();
  if (callbacks.compare) {
    int use_default = 0;
    const int answer = callbacks.compare(a, b, &use_default, list_, callbacks.user);
    if (!use_default) return answer < 0;
  }
  const ListViewModel* model = list_->model();
  const QString text_a = model->Text(a, column_).left(static_cast<qsizetype>(kListTextLimit));
  const QString text_b = model->Text(b, column_).left(static_cast<qsizetype>(kListTextLimit));
  return CompareCellTexts(FromQString(text_a).view(), FromQString(text_b).view(), thousands_separator_) < 0;
}

void ListViewSorting::Show(QTreeView* list, ListViewDelegate* delegate, unsigned flags) const {
  if (!list) return;
  QHeaderView* header = list->header();
  const bool shown = (flags & kListSortArrows) && column_ >= 0;
  header->setSortIndicatorShown(shown);
  if (shown) header->setSortIndicator(column_, ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
  // The sorted column is shaded unless the owner asked for no highlight.
  if (delegate) delegate->SetShadedColumn((flags & kListNoSortHighlight) ? -1 : column_);
  list->viewport()->update();
}

}  // namespace quillmar::ui
