// When a click or a selection begins an edit in a list view: a second press on the selected
// row within a few seconds, left alone for longer than a double click takes, edits the cell
// under it; a selection landing on a row edits the column the owner names.
#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QTimer>
#include <cstdint>

namespace quillmar::ui {

class ListView;
class ListViewEditor;

class ListViewClickEdit {
 public:
  // Milliseconds of a steady clock; replaceable so that the timing can be tried without waiting.
  using TickSource = std::int64_t (*)(void* user);

  // The list gives its cells, its selection and the edit callbacks; the editor is told when an
  // edit comes from the selection.
  ListViewClickEdit(ListView* list, ListViewEditor* editor);
  ListViewClickEdit(const ListViewClickEdit&) = delete;
  ListViewClickEdit& operator=(const ListViewClickEdit&) = delete;

  void OnLeftButtonDown(const QPoint& position);
  // The button is up (or the mouse moved with it up): a press armed at this point starts the wait.
  void OnButtonUpOrMove(const QPoint& position);
  // A double click is no click-to-edit.
  void OnDoubleClick();
  // The selection or the current row changed: with a select-to-edit callback, an edit may follow.
  void OnSelectionMoved();
  // Stops both waits and disarms.
  void Stop();

  void SetArmed(bool armed) { armed_ = armed; }
  bool armed() const { return armed_; }
  void SetTickSource(TickSource source, void* user);
  void SetDoubleClickTime(int milliseconds) { double_click_ms_ = milliseconds; }
  int double_click_time() const { return double_click_ms_; }

 private:
  void OnClickTimer();
  void OnSelectTimer();
  std::int64_t Now();

  ListView* list_;
  ListViewEditor* editor_;
  // Where and when the last left press came, and which row was selected then.
  bool armed_ = false;
  QPoint position_;
  std::int64_t last_press_ms_;
  int row_ = -1;
  QTimer click_timer_;
  QTimer select_timer_;
  int double_click_ms_;
  TickSource tick_source_ = nullptr;
  void* tick_user_ = nullptr;
  QElapsedTimer clock_;
};

}  // namespace quillmar::ui
