// When a click or a selection begins an edit in a list view.
#include "ui/list_view_click_edit.h"

#include <QApplication>
#include <QTreeView>
#include <limits>

#include "ui/list_view.h"
#include "ui/list_view_editor.h"

namespace quillmar::ui {

namespace {

constexpr int kClickToEditWindowMs = 3000;

}  // namespace

ListViewClickEdit::ListViewClickEdit(ListView* list, ListViewEditor* editor)
    : list_(list),
      editor_(editor),
      last_press_ms_(std::numeric_limits<std::int64_t>::min() / 2),
      double_click_ms_(QApplication::doubleClickInterval()) {
  clock_.start();
  click_timer_.setSingleShot(true);
  select_timer_.setSingleShot(true);
  QObject::connect(&click_timer_, &QTimer::timeout, [this] { OnClickTimer(); });
  QObject::connect(&select_timer_, &QTimer::timeout, [this] { OnSelectTimer(); });
}

void ListViewClickEdit::SetTickSource(TickSource source, void* user) {
  tick_source_ = source;
  tick_user_ = user;
}

std::int64_t ListViewClickEdit::Now() {
  return tick_source_ ? tick_source_(tick_user_) : clock_.elapsed();
}

void ListViewClickEdit::OnLeftButtonDown(const QPoint& position) {
  if (list_->combo_editor()) {
    list_->EndEdit(true);
    return;
  }
  const std::int64_t now = Now();
  if (now - last_press_ms_ <= kClickToEditWindowMs) {
    position_ = position;
    armed_ = true;
    // The row selected before this press changes the selection.
    row_ = list_->FirstSelectedRow();
  }
  last_press_ms_ = now;
}

void ListViewClickEdit::OnButtonUpOrMove(const QPoint& position) {
  if (!armed_ || position != position_) return;
  armed_ = false;
  click_timer_.start(list_->edit_callbacks().select_to_edit ? 1 : double_click_ms_ * 3 / 2);
}

void ListViewClickEdit::OnDoubleClick() {
  armed_ = false;
  click_timer_.stop();
}

void ListViewClickEdit::OnSelectionMoved() {
  if (list_->edit_callbacks().select_to_edit) select_timer_.start(1);
}

void ListViewClickEdit::Stop() {
  click_timer_.stop();
  select_timer_.stop();
  armed_ = false;
}

void ListViewClickEdit::OnClickTimer() {
  armed_ = false;
  click_timer_.stop();
  if (!list_->list() || !list_->list()->hasFocus()) return;
  int row = -1;
  int column = -1;
  if (list_->SubItemHitTest(position_.x(), position_.y(), &row, &column) && row == row_) {
    list_->BeginEdit(row, column);
  }
}

void ListViewClickEdit::OnSelectTimer() {
  const ListView::EditCallbacks& callbacks = list_->edit_callbacks();
  if (!callbacks.select_to_edit) return;
  const int row = list_->FirstSelectedRow();
  if (row < 0) return;
  const int column = callbacks.select_to_edit(list_, row, callbacks.user);
  if (column == -1) return;
  editor_->MarkStartFromSelect();
  list_->BeginEdit(row, column);
}

}  // namespace quillmar::ui
