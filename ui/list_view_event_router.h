// Routes what happens in a list view to the owner's callbacks and to the list's own parts:
// clicks, keys, the mouse over cells, selection changes, header clicks, scrolling, and the
// model's questions for owner texts, tooltips and check boxes.
#pragma once

#include <QObject>
#include <memory>

#include "ui/subclass_record.h"

class QEvent;
class QItemSelection;
class QTreeView;
class QWidget;

namespace quillmar::ui {

class ListView;
class ListViewClickEdit;
class ListViewColumnMenu;
class ListViewColumns;
class ListViewModel;
class ListViewDelegate;
struct CustomDrawRequest;

class ListViewEventRouter {
 public:
  ListViewEventRouter(ListView* list, ListViewClickEdit* click_edit, ListViewColumnMenu* column_menu,
                      const ListViewColumns* columns);
  ListViewEventRouter(const ListViewEventRouter&) = delete;
  ListViewEventRouter& operator=(const ListViewEventRouter&) = delete;

  // The model asks the owner for check changes, owner texts and tooltips; the delegate for drawing.
  void RouteModel(ListViewModel* model, ListViewDelegate* delegate);
  // Connects the view's signals and hooks its events; false when the view's hook could not be set.
  bool Attach(QTreeView* list);
  void Detach();

 private:
  static int OnListEvent(QWidget* window, QEvent* event, void* user);
  static int OnViewportEvent(QWidget* window, QEvent* event, void* user);
  static int OnDrawCell(CustomDrawRequest* request, void* user);
  void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

  ListView* list_;
  ListViewClickEdit* click_edit_;
  ListViewColumnMenu* column_menu_;
  const ListViewColumns* columns_;
  std::unique_ptr<QObject> connections_;  // context of every signal connection; gone at Detach
  SubclassRecord list_record_{kTagListView};
  SubclassRecord viewport_record_{kTagListView};
};

}  // namespace quillmar::ui
