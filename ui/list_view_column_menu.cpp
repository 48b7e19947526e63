// The column menu of a list view: a right click on the header lists the columns, and choosing
// one hides it or shows it again.
#include "ui/list_view_column_menu.h"

#include <QHeaderView>
#include <QTreeView>

#include "ui/list_view.h"

namespace quillmar::ui {

namespace {

constexpr int kShownColumnWidth = 100;

}  // namespace

void ListViewColumnMenu::Create(QTreeView* list) {
  menu_.CreatePopup(list, &ListViewColumnMenu::OnCommand, this);
}

void ListViewColumnMenu::Open(const QPoint& header_position) {
  QTreeView* view = list_->list();
  if (!(list_->flags() & kListColumnMenu) || !view || !menu_.menu()) return;
  menu_.RemoveAll();
  for (int column = 0; column < list_->GetColumnCount(); ++column) {
    const unsigned state = list_->GetColumnWidth(column) != 0 ? kMenuItemChecked : 0;
    menu_.AddMenuItem(column, 0, list_->model()->ColumnText(column).toStdU16String(), state,
                      kColumnMenuFirstCommand + column);
  }
  const QPoint at = view->header()->viewport()->mapToGlobal(header_position);
  menu_.ShowMenu(&at);
}

void ListViewColumnMenu::OnCommand(int command_id, void* user) {
  auto* self = static_cast<ListViewColumnMenu*>(user);
  const int column = command_id - kColumnMenuFirstCommand;
  if (column >= 0 && column < self->list_->GetColumnCount()) self->Toggle(column);
}

void ListViewColumnMenu::Toggle(int column) {
  // A column comes back at a standard width: its old width is not kept while it is hidden.
  const int width =
      list_->GetColumnWidth(column) != 0 ? 0 : static_cast<int>(kShownColumnWidth * list_->scale_factor());
  list_->SetColumnWidth(column, width);
}

}  // namespace quillmar::ui
