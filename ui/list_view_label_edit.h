// The list control's own label editing, used when the list has no editors of its own: the
// first column's text edited in the view's editor, the owner's begin-edit and end-edit
// callbacks deciding whether it starts and whether the new text is taken.
#pragma once

#include <QAbstractItemDelegate>
#include <QMetaObject>
#include <QPersistentModelIndex>
#include <QPointer>

class QString;
class QWidget;

namespace quillmar::ui {

class ListViewDelegate;
class ListView;

class ListViewLabelEdit {
 public:
  explicit ListViewLabelEdit(ListView* list) : list_(list) {}
  // The list detaches it first; the list may be half gone by now.
  ~ListViewLabelEdit() { QObject::disconnect(close_connection_); }
  ListViewLabelEdit(const ListViewLabelEdit&) = delete;
  ListViewLabelEdit& operator=(const ListViewLabelEdit&) = delete;

  // Takes the confirmed texts of the list's delegate; the list is attached already.
  void Attach(ListViewDelegate* delegate);
  void Detach();
  // Asks the begin-edit callback (any answer but 0 refuses) and opens the view's editor on
  // the row's label. 1 when the editor is open.
  int Begin(int row);
  // Ends an open label edit. A commit hands the text to the end-edit callback, which takes it
  // into the row by answering non-zero; a cancel tells it with no text. 0 when none was open.
  int End(bool commit);
  bool IsOpen() const { return index_.isValid(); }
  int row() const { return index_.isValid() ? index_.row() : -1; }

 private:
  static void OnConfirmed(int row, const QString& text, void* user);
  void OnEditorClosed();
  QWidget* Editor() const;

  ListView* list_;
  QPointer<ListViewDelegate> delegate_;
  QMetaObject::Connection close_connection_;
  QPersistentModelIndex index_;
  bool confirmed_ = false;
};

}  // namespace quillmar::ui
