// The list view's cell editor: opening it over a cell, its keys and focus, and ending it.
#include "ui/list_view_editor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include "text/qt_text.h"
#include "text/wide_string.h"
#include "ui/list_view.h"
#include "ui/list_view_delegate.h"
#include "ui/list_view_model.h"

namespace quillmar::ui {

namespace {

// The system's edge width at 96 DPI; the editor keeps clear of the first column's edge by twice it.
constexpr int kEdgeWidth = 2;

bool IsInside(const QWidget* widget, const QWidget* ancestor) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (w == ancestor) return true;
  }
  return false;
}

}  // namespace

// While an editor is open, every button press in the program passes here first: a press
// outside the editor ends the edit, committing it when the press lands in the list.
class ListViewEditor::ClickWatch : public QObject {
 public:
  explicit ClickWatch(ListViewEditor* owner) : owner_(owner) {}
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
  ListViewEditor* owner_;
};

ListViewEditor::ListViewEditor(ListView* list) : list_(list) {}

ListViewEditor::~ListViewEditor() = default;

QComboBox* ListViewEditor::combo() const {
  return qobject_cast<QComboBox*>(widget_.data());
}

int ListViewEditor::Begin(int row, int column) {
  QTreeView* view = list_->list();
  ListViewModel* model = list_->model();
  const ListView::EditCallbacks& callbacks = list_->edit_callbacks();
  const QModelIndex index = model->index(row, column);
  QItemSelectionModel* selection = view->selectionModel();
  selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  const std::uint32_t item_data = model->ItemData(row);

  const int answer = callbacks.begin_edit
                         ? callbacks.begin_edit(list_, row, column, item_data, nullptr, callbacks.user)
                         : kEditWithEditBox;
  if (answer == kEditRefused) {
    from_select_ = false;
    return 0;
  }

  view->scrollTo(index);
  QRect rect = ListViewDelegate::LabelRect(view, index);
  if (rect.isEmpty()) {
    from_select_ = false;
    return 0;
  }
  // The editor sits inside the cell's grid lines; the first column keeps clear of its edge.
  const bool last_column = column == model->columnCount() - 1;
  if (column == 0) {
    rect.setRight(rect.right() - 2 * static_cast<int>(kEdgeWidth * list_->scale_factor()));
  } else {
    rect.adjust(1, 0, last_column ? 0 : -1, 0);
  }

  const QString text = model->Text(row, column).left(static_cast<qsizetype>(kListTextLimit));
  QWidget* editor = answer == kEditWithEditBox
                        ? CreateEditBox(view->viewport(), rect, text, column)
                        : CreateComboBox(view->viewport(), rect, text, answer == kEditWithDropDownList);
  widget_ = editor;
  row_ = row;
  column_ = column;
  if (QComboBox* box = combo()) {
    if (callbacks.combo_fill) callbacks.combo_fill(list_, row, column, item_data, box, callbacks.user);
    if (box->lineEdit()) combo_edit_record_.Attach(box->lineEdit(), &ListViewEditor::OnEditorEvent, this);
  }
  if (!widget_) return 0;  // the fill callback ended the edit
  editor_record_.Attach(editor, &ListViewEditor::OnEditorEvent, this);
  editor->show();
  if (!from_select_) editor->setFocus(Qt::OtherFocusReason);
  if (!click_watch_) click_watch_ = std::make_unique<ClickWatch>(this);
  qApp->installEventFilter(click_watch_.get());
  return 1;
}

QWidget* ListViewEditor::CreateEditBox(QWidget* viewport, const QRect& rect, const QString& text,
                                       int column) {
  auto* edit = new QLineEdit(viewport);
  edit->setObjectName(QStringLiteral("Edit"));
  edit->setFrame(true);
  edit->setFont(list_->list()->font());
  edit->setTextMargins(0, 0, 0, 0);
  const int format = list_->model()->ColumnFormat(column);
  edit->setAlignment((format == kColumnCenter  ? Qt::AlignHCenter
                      : format == kColumnRight ? Qt::AlignRight
                                               : Qt::AlignLeft) |
                     Qt::AlignVCenter);
  edit->setGeometry(rect);
  edit->setText(text);
  edit->selectAll();
  return edit;
}

QWidget* ListViewEditor::CreateComboBox(QWidget* viewport, const QRect& rect, const QString& text,
                                        bool drop_down_list) {
  auto* box = new QComboBox(viewport);
  box->setObjectName(QStringLiteral("ComboBox"));
  box->setFont(list_->list()->font());
  box->setEditable(!drop_down_list);
  box->setInsertPolicy(QComboBox::NoInsert);
  combo_style_ = drop_down_list ? ComboStyle::kDropDownList : ComboStyle::kDropDown;
  const int height = box->sizeHint().height();
  // Centred on the cell, keeping its own height and the cell's width.
  const int offset = (rect.height() - height + 2) / 2;
  box->setGeometry(rect.left(), rect.top() + offset, rect.width(), height);
  if (box->isEditable()) box->setEditText(text);
  return box;
}

int ListViewEditor::End(bool commit) {
  if (!widget_ || ending_) return 0;
  ending_ = true;
  QComboBox* box = combo();
  const WideString text =
      box ? FromQString(box->currentText()) : FromQString(static_cast<QLineEdit*>(widget_.data())->text());
  combo_style_ = ComboStyle::kNone;
  const int row = row_;
  const int column = column_;
  ListViewModel* model = list_->model();
  const std::uint32_t item_data = model ? model->ItemData(row) : 0;

  const ListView::EditCallbacks& callbacks = list_->edit_callbacks();
  int result = 1;
  if (callbacks.end_edit) {
    result = callbacks.end_edit(list_, row, column, item_data, commit ? &text : nullptr, callbacks.user);
  }
  if (box && callbacks.combo_end) {
    result = callbacks.combo_end(list_, row, column, item_data, commit ? box : nullptr, callbacks.user);
  }

  if (click_watch_) qApp->removeEventFilter(click_watch_.get());
  editor_record_.Detach();
  combo_edit_record_.Detach();
  QWidget* editor = widget_;
  widget_ = nullptr;
  row_ = -1;
  column_ = -1;
  if (editor) {
    // The list takes the focus back, so the keyboard stays with it after the edit.
    const bool had_focus = IsInside(QApplication::focusWidget(), editor);
    if (box) box->hidePopup();
    if (had_focus && list_->list()) list_->list()->setFocus(Qt::OtherFocusReason);
    editor->hide();
    // Deleted later: this may run inside one of the editor's own event handlers.
    editor->deleteLater();
  }
  from_select_ = false;
  ending_ = false;
  if (commit && result != 0 && model) model->SetText(row, column, ToQString(text.view()));
  return 1;
}

void ListViewEditor::OnRowRemoved(int row) {
  if (IsOpen() && row_ > row) --row_;
}

void ListViewEditor::HandleOutsideClick(QWidget* target, const QPoint& global_position) {
  QTreeView* view = list_->list();
  if (!widget_ || !view) return;
  if (IsInside(target, widget_)) return;
  // The open list of a combo editor is a window of its own.
  if (QComboBox* box = combo()) {
    if (box->view() && IsInside(target, box->view()->window())) return;
    // A press in the list ends a combo edit through the list's own handling.
    if (IsInside(target, view->viewport())) return;
  }
  // The list's client area holds its rows and its header, not its scroll bars.
  const bool on_scroll_bar =
      IsInside(target, view->verticalScrollBar()) || IsInside(target, view->horizontalScrollBar());
  const bool in_list =
      !on_scroll_bar && IsInside(target, view) && view->rect().contains(view->mapFromGlobal(global_position));
  End(in_list);
}

int ListViewEditor::HandleFocusOut(QWidget* window, QEvent* event) {
  const auto reason = static_cast<QFocusEvent*>(event)->reason();
  // The combo box's own list taking the focus for a moment is not the end of the edit.
  if (reason == Qt::PopupFocusReason) return 0;
  if (IsInside(QApplication::focusWidget(), widget_)) return 0;
  if (reason == Qt::MouseFocusReason) {
    // The press that moved the focus comes next and decides between commit and cancel;
    // only when no press ended the edit does the focus loss commit it.
    QPointer<QWidget> editor = widget_;
    QTimer::singleShot(0, &deferred_, [this, editor, window = QPointer<QWidget>(window)] {
      if (editor && editor == widget_ && window && !IsInside(QApplication::focusWidget(), editor)) {
        QFocusEvent again(QEvent::FocusOut, Qt::OtherFocusReason);
        HandleFocusOut(window, &again);
      }
    });
    return 0;
  }
  if (QComboBox* box = combo()) {
    // An editable combo box ends when its text field loses the focus.
    const bool from_field = window == box->lineEdit();
    if (combo_style_ == ComboStyle::kDropDown ? from_field : window == box) End(true);
  } else if (!from_select_) {
    End(true);
  }
  return 0;
}

int ListViewEditor::HandleKey(QWidget* window, QEvent* event, bool keep_other_keys) {
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
      const int row = row_;
      const int column = column_;
      End(true);
      // The begin-edit callback decides whether the neighbour cell is editable.
      if (back && column > 0) {
        list_->BeginEdit(row, column - 1);
      } else if (!back && column + 1 < list_->GetColumnCount()) {
        list_->BeginEdit(row, column + 1);
      }
      return 1;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // An open drop-down takes Enter as the choice of its item.
      if (QComboBox* box = combo(); box && box->view() && box->view()->isVisible()) break;
      End(true);
      return 1;
    case Qt::Key_Escape:
      if (QComboBox* box = combo(); box && box->view() && box->view()->isVisible()) break;
      End(false);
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

int ListViewEditor::OnEditorEvent(QWidget* window, QEvent* event, void* user) {
  auto* self = static_cast<ListViewEditor*>(user);
  if (!self->widget_) return 0;
  switch (event->type()) {
    case QEvent::FocusOut:
      return self->HandleFocusOut(window, event);
    case QEvent::ShortcutOverride: {
      // Enter, Escape and Tab are the editor's, not the dialog's.
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab ||
          key == Qt::Key_Backtab) {
        event->accept();
        return 1;
      }
      return 0;
    }
    case QEvent::KeyPress:
      // Keys the text field of an editable combo box does not use go on to the combo box.
      return self->HandleKey(window, event, window == self->widget_);
    default:
      return 0;
  }
}

}  // namespace quillmar::ui
