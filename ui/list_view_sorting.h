// The sort order of a list view: the sorted column and its direction, how rows compare, and
// how the header and the shaded column show it.
#pragma once

#include <string>

class QTreeView;

namespace quillmar::ui {

class ListView;
class ListViewDelegate;

class ListViewSorting {
 public:
  // The list gives its model and the owner's compare callback.
  explicit ListViewSorting(ListView* list) : list_(list) {}
  ListViewSorting(const ListViewSorting&) = delete;
  ListViewSorting& operator=(const ListViewSorting&) = delete;

  // A list made sorted keeps its first column in order from the start, ascending or
  // descending; any other starts unsorted. Texts compare with the locale's thousands separator.
  void Attach(const QTreeView* list);
  // As a click on the column header: another column sorts ascending, the sorted one turns round.
  void Turn(int column);
  // Puts the rows in the current order.
  void SortRows();
  // The header's arrow (kListSortArrows in `flags`) and the shaded column (unless
  // kListNoSortHighlight).
  void Show(QTreeView* list, ListViewDelegate* delegate, unsigned flags) const;
  int column() const { return column_; }
  bool ascending() const { return ascending_; }

 private:
  bool RowLess(int a, int b) const;

  ListView* list_;
  int column_ = -1;
  bool ascending_ = true;
  std::u16string thousands_separator_;
};

}  // namespace quillmar::ui
