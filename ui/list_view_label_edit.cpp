// Label editing of the list view through the view's own editor.
#include "ui/list_view_label_edit.h"

#include <QItemSelectionModel>
#include <QTreeView>

#include "text/qt_text.h"
#include "text/wide_string.h"
#include "ui/list_view.h"
#include "ui/list_view_delegate.h"
#include "ui/list_view_model.h"

namespace quillmar::ui {

void ListViewLabelEdit::Attach(ListViewDelegate* delegate) {
  Detach();
  delegate_ = delegate;
  delegate->SetLabelCommitHook(&ListViewLabelEdit::OnConfirmed, this);
  // Connected after the view's own handling, so the editor is gone when the end is reported.
  close_connection_ =
      QObject::connect(delegate, &QAbstractItemDelegate::closeEditor, delegate,
                       [this](QWidget*, QAbstractItemDelegate::EndEditHint) { OnEditorClosed(); });
}

void ListViewLabelEdit::Detach() {
  End(false);
  QObject::disconnect(close_connection_);
  if (delegate_) delegate_->SetLabelCommitHook(nullptr, nullptr);
  delegate_ = nullptr;
}

int ListViewLabelEdit::Begin(int row) {
  QTreeView* view = list_->list();
  ListViewModel* model = list_->model();
  if (!view || !model || !model->HasRow(row) || model->columnCount() == 0 || !delegate_) return 0;
  const ListView::EditCallbacks& callbacks = list_->edit_callbacks();
  // As the control's notification has it: a non-zero answer keeps the label from being edited.
  if (callbacks.begin_edit &&
      callbacks.begin_edit(list_, row, 0, model->ItemData(row), nullptr, callbacks.user) != 0) {
    return 0;
  }
  const QModelIndex index = model->index(row, 0);
  view->selectionModel()->setCurrentIndex(index,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  index_ = index;
  confirmed_ = false;
  view->edit(index);
  if (!Editor()) {
    index_ = QPersistentModelIndex();
    return 0;
  }
  return 1;
}

QWidget* ListViewLabelEdit::Editor() const {
  QTreeView* view = list_->list();
  return view && index_.isValid() ? view->indexWidget(index_) : nullptr;
}

int ListViewLabelEdit::End(bool commit) {
  if (!index_.isValid()) return 0;
  QWidget* editor = Editor();
  if (!editor || !delegate_) {
    index_ = QPersistentModelIndex();
    return 0;
  }
  // As if the user had pressed Enter or Escape in the editor.
  if (commit) emit delegate_->commitData(editor);
  emit delegate_->closeEditor(
      editor, commit ? QAbstractItemDelegate::SubmitModelCache : QAbstractItemDelegate::RevertModelCache);
  return 1;
}

void ListViewLabelEdit::OnConfirmed(int row, const QString& text, void* user) {
  auto* self = static_cast<ListViewLabelEdit*>(user);
  if (!self->index_.isValid() || self->index_.row() != row) return;
  self->confirmed_ = true;
  ListViewModel* model = self->list_->model();
  const ListView::EditCallbacks& callbacks = self->list_->edit_callbacks();
  const WideString wide = FromQString(text);
  // Without an end-edit callback nobody takes the text, as with the control's own editing.
  if (callbacks.end_edit &&
      callbacks.end_edit(self->list_, row, 0, model->ItemData(row), &wide, callbacks.user) != 0) {
    model->SetText(row, 0, text);
  }
}

void ListViewLabelEdit::OnEditorClosed() {
  if (!index_.isValid()) return;
  const int row = index_.row();
  const bool confirmed = confirmed_;
  index_ = QPersistentModelIndex();
  confirmed_ = false;
  if (confirmed) return;
  ListViewModel* model = list_->model();
  const ListView::EditCallbacks& callbacks = list_->edit_callbacks();
  if (callbacks.end_edit && model)
    callbacks.end_edit(list_, row, 0, model->ItemData(row), nullptr, callbacks.user);
}

}  // namespace quillmar::ui
