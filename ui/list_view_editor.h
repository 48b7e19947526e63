// The in-place cell editor of the list view: an edit box or a combo box over one cell, its
// keys, its focus and the clicks elsewhere that end it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <memory>

#include "ui/subclass_record.h"

class QComboBox;
class QEvent;
class QPoint;
class QWidget;

namespace quillmar::ui {

class ListView;

class ListViewEditor {
 public:
  // Which combo box the open editor is: kNone for an edit box, and again from the moment the
  // edit begins to end (the owner's end callbacks see it so).
  enum class ComboStyle { kNone, kDropDown, kDropDownList };

  // The list gives the cell, its model, its scale and the edit callbacks.
  explicit ListViewEditor(ListView* list);
  ~ListViewEditor();
  ListViewEditor(const ListViewEditor&) = delete;
  ListViewEditor& operator=(const ListViewEditor&) = delete;

  // Opens the editor the begin-edit callback asks for over a valid cell of an attached list;
  // 1 when an editor is open afterwards.
  int Begin(int row, int column);
  // Ends the open edit, handing the text to the end callbacks; 0 when no edit was open or the
  // edit is ending already.
  int End(bool commit);
  // The next edit comes from a selection landing on a row: its editor leaves the focus where it
  // is, and losing a focus it never had does not end it.
  void MarkStartFromSelect() { from_select_ = true; }
  // The list removed `row`: an edit below it moves up along with its row.
  void OnRowRemoved(int row);

  bool IsOpen() const { return !widget_.isNull(); }
  bool IsEditing(int row, int column) const { return IsOpen() && row_ == row && column_ == column; }
  bool ending() const { return ending_; }
  bool from_select() const { return from_select_; }
  ComboStyle combo_style() const { return combo_style_; }
  QWidget* widget() const { return widget_; }
  QComboBox* combo() const;
  int row() const { return row_; }
  int column() const { return column_; }

 private:
  class ClickWatch;

  static int OnEditorEvent(QWidget* window, QEvent* event, void* user);
  int HandleKey(QWidget* window, QEvent* event, bool keep_other_keys);
  int HandleFocusOut(QWidget* window, QEvent* event);
  void HandleOutsideClick(QWidget* target, const QPoint& global_position);
  QWidget* CreateEditBox(QWidget* viewport, const QRect& rect, const QString& text, int column);
  QWidget* CreateComboBox(QWidget* viewport, const QRect& rect, const QString& text, bool drop_down_list);

  ListView* list_;
  SubclassRecord editor_record_{kTagReportEditor};
  SubclassRecord combo_edit_record_{kTagReportComboEdit};
  std::unique_ptr<ClickWatch> click_watch_;
  QObject deferred_;  // context of the focus checks that wait for the next event turn

  QPointer<QWidget> widget_;
  int row_ = -1;
  int column_ = -1;
  ComboStyle combo_style_ = ComboStyle::kNone;
  bool ending_ = false;  // guards End against re-entry from the callbacks and focus moves
  bool from_select_ = false;
};

}  // namespace quillmar::ui
