// Routes what happens in a list view to the owner's callbacks and to the list's own parts.
#include "ui/list_view_event_router.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <vector>

#include "text/qt_text.h"
#include "ui/list_view.h"
#include "ui/list_view_click_edit.h"
#include "ui/list_view_column_menu.h"
#include "ui/list_view_columns.h"
#include "ui/scale_factor.h"

namespace quillmar::ui {

ListViewEventRouter::ListViewEventRouter(ListView* list, ListViewClickEdit* click_edit,
                                         ListViewColumnMenu* column_menu, const ListViewColumns* columns)
    : list_(list), click_edit_(click_edit), column_menu_(column_menu), columns_(columns) {}

void ListViewEventRouter::RouteModel(ListViewModel* model, ListViewDelegate* delegate) {
  model->SetCheckHook([this](int row, bool checked) {
    const ListView::Callbacks& callbacks = list_->callbacks();
    if (callbacks.check) callbacks.check(row, list_->model()->ItemData(row), checked ? 1 : 0, callbacks.user);
  });
  model->SetOwnerCellSource([this](int row, int column, QString* text, int* image) {
    const ListView::Callbacks& callbacks = list_->callbacks();
    if (!callbacks.display_info) return;
    WideString owner_text;
    callbacks.display_info(row, column, list_->model()->ItemData(row), text ? &owner_text : nullptr, image,
                           callbacks.user);
    if (text) *text = ToQString(owner_text.view());
  });
  model->SetToolTipSource([this](int row, int column, QString* tip) {
    const ListView::Callbacks& callbacks = list_->callbacks();
    if (!callbacks.tool_tip) return false;
    WideString text;
    if (!callbacks.tool_tip(row, column, list_->model()->ItemData(row), &text, callbacks.user)) return false;
    *tip = ToQString(text.view());
    return true;
  });
  delegate->SetDrawHook(&ListViewEventRouter::OnDrawCell, this);
}

bool ListViewEventRouter::Attach(QTreeView* list) {
  connections_ = std::make_unique<QObject>();
  QObject* context = connections_.get();
  if (QHeaderView* header = list->header()) {
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(header, &QHeaderView::customContextMenuRequested, context,
                     [this](const QPoint& position) { column_menu_->Open(position); });
    QObject::connect(header, &QHeaderView::sectionClicked, context, [this](int column) {
      if (list_->flags() & kListSortOnClick) list_->SortByColumn(column);
    });
    QObject::connect(header, &QHeaderView::sectionResized, context, [this](int, int, int) {
      if (!columns_->adjusting()) list_->EndEdit(false);
    });
    QObject::connect(header, &QHeaderView::sectionHandleDoubleClicked, context,
                     [this](int) { list_->EndEdit(false); });
    QObject::connect(header, &QHeaderView::sectionMoved, context,
                     [this](int, int, int) { list_->EndEdit(false); });
  }
  // Scrolling moves the cell away from under the editor.
  QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, context,
                   [this](int) { list_->EndEdit(false); });
  QObject::connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, context,
                   [this](int) { list_->EndEdit(false); });
  QObject::connect(list, &QAbstractItemView::clicked, context, [this](const QModelIndex& index) {
    const ListView::Callbacks& callbacks = list_->callbacks();
    if (callbacks.click && index.isValid()) {
      callbacks.click(index.row(), index.column(), list_->model()->ItemData(index.row()), callbacks.user);
    }
  });
  QObject::connect(list, &QAbstractItemView::doubleClicked, context, [this](const QModelIndex& index) {
    const ListView::Callbacks& callbacks = list_->callbacks();
    if (callbacks.double_click && index.isValid()) {
      callbacks.double_click(index.row(), index.column(), list_->model()->ItemData(index.row()),
                             callbacks.user);
    }
  });
  QObject::connect(list, &QAbstractItemView::activated, context, [this](const QModelIndex&) {
    const ListView::Callbacks& callbacks = list_->callbacks();
    const int row = list_->FirstSelectedRow();
    if (callbacks.activate && row >= 0)
      callbacks.activate(row, list_->model()->ItemData(row), callbacks.user);
  });
  QItemSelectionModel* selection = list->selectionModel();
  QObject::connect(selection, &QItemSelectionModel::selectionChanged, context,
                   [this](const QItemSelection& selected, const QItemSelection& deselected) {
                     OnSelectionChanged(selected, deselected);
                   });
  QObject::connect(selection, &QItemSelectionModel::currentChanged, context, [this] {
    if (!(list_->flags() & kListDeletingAll)) click_edit_->OnSelectionMoved();
  });

  viewport_record_.Attach(list->viewport(), &ListViewEventRouter::OnViewportEvent, this);
  return list_record_.Attach(list, &ListViewEventRouter::OnListEvent, this) != 0;
}

void ListViewEventRouter::Detach() {
  list_record_.Detach();
  viewport_record_.Detach();
  connections_.reset();
}

int ListViewEventRouter::OnListEvent(QWidget* window, QEvent* event, void* user) {
  (void)window;
  auto* self = static_cast<ListViewEventRouter*>(user);
  ListView* list = self->list_;
  if (event->type() == QEvent::ScreenChangeInternal) {
    // Moved to a screen of another DPI along with its window.
    if (ScaleFactorOf(list->list()) != list->scale_factor()) list->Rescale();
    return 0;
  }
  if (event->type() != QEvent::KeyPress) return 0;
  auto* key = static_cast<QKeyEvent*>(event);
  const ListView::Callbacks& callbacks = list->callbacks();
  const int row = list->FirstSelectedRow();
  const std::uint32_t item_data = row >= 0 ? list->model()->ItemData(row) : 0;
  const bool return_key = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  if (return_key && callbacks.return_key && row >= 0) {
    callbacks.return_key(row, item_data, callbacks.user);
    return 1;
  }
  if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier)) {
    list->SelectAll(true);
    return 1;
  }
  if (callbacks.key_down) callbacks.key_down(row, item_data, key->key(), callbacks.user);
  return 0;
}

int ListViewEventRouter::OnViewportEvent(QWidget* window, QEvent* event, void* user) {
  auto* self = static_cast<ListViewEventRouter*>(user);
  ListView* list = self->list_;
  const bool own_editors = (list->flags() & kListOwnEditors) != 0;
  const ListView::Callbacks& callbacks = list->callbacks();
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && own_editors) {
        self->click_edit_->OnLeftButtonDown(mouse->position().toPoint());
      }
      return 0;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint position = mouse->position().toPoint();
      if (own_editors && !(mouse->buttons() & Qt::LeftButton)) self->click_edit_->OnButtonUpOrMove(position);
      if (event->type() == QEvent::MouseMove && callbacks.cursor) {
        int row = -1;
        int column = -1;
        if (list->SubItemHitTest(position.x(), position.y(), &row, &column) &&
            callbacks.cursor(row, column, list->model()->ItemData(row), callbacks.user) == 1) {
          return 0;
        }
        window->unsetCursor();
      }
      return 0;
    }
    case QEvent::MouseButtonDblClick:
      if (own_editors) self->click_edit_->OnDoubleClick();
      list->EndEdit(false);
      return 0;
    case QEvent::Wheel:
      list->EndEdit(false);
      return 0;
    case QEvent::ContextMenu:
      if (callbacks.right_click) {
        const int row = list->FirstSelectedRow();
        callbacks.right_click(row, row >= 0 ? list->model()->ItemData(row) : 0, callbacks.user);
      }
      return 0;
    default:
      return 0;
  }
}

void ListViewEventRouter::OnSelectionChanged(const QItemSelection& selected,
                                             const QItemSelection& deselected) {
  if (list_->flags() & kListDeletingAll) return;
  std::vector<int> rows;
  for (const QItemSelection* part : {&selected, &deselected}) {
    for (const QItemSelectionRange& range : *part) {
      for (int row = range.top(); row <= range.bottom(); ++row) {
        if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
      }
    }
  }
  std::sort(rows.begin(), rows.end());
  const ListView::Callbacks& callbacks = list_->callbacks();
  for (int row : rows) {
    if (callbacks.selection) callbacks.selection(row, list_->model()->ItemData(row), callbacks.user);
  }
  if (!rows.empty()) click_edit_->OnSelectionMoved();
  if (!list_->list()->selectionModel()->hasSelection() && callbacks.selection_cleared) {
    callbacks.selection_cleared(-1, 0, callbacks.user);
  }
}

int ListViewEventRouter::OnDrawCell(CustomDrawRequest* request, void* user) {
  auto* self = static_cast<ListViewEventRouter*>(user);
  const ListView::Callbacks& callbacks = self->list_->callbacks();
  if (!callbacks.custom_draw) return kCustomDrawDefault;
  request->list = self->list_;
  return callbacks.custom_draw(request, callbacks.user);
}

}  // namespace quillmar::ui
