// The column menu of a list view: a right click on the header lists the columns, and choosing
// one hides it or shows it again.
#pragma once

#include "ui/column_menu.h"

class QPoint;
class QTreeView;

namespace quillmar::ui {

class ListView;

class ListViewColumnMenu {
 public:
  // The list gives its columns, their widths and its scale factor.
  explicit ListViewColumnMenu(ListView* list) : list_(list) {}
  ListViewColumnMenu(const ListViewColumnMenu&) = delete;
  ListViewColumnMenu& operator=(const ListViewColumnMenu&) = delete;

  void Create(QTreeView* list);
  void Destroy() { menu_.DestroyPopup(); }
  // Opens the menu at a point of the header (only with kListColumnMenu).
  void Open(const QPoint& header_position);
  ColumnMenu* menu() { return &menu_; }

 private:
  static void OnCommand(int command_id, void* user);
  void Toggle(int column);

  ListView* list_;
  ColumnMenu menu_;
};

}  // namespace quillmar::ui
