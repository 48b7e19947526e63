// Combo and list boxes behind one small interface.
#include "ui/list_control.h"

#include <QComboBox>
#include <QListWidget>
#include <QVariant>

namespace quillmar::ui {

// Gives combo boxes and list widgets one set of item operations. The kind picks the cast, so at
// most one of combo_ and list_ is set, and the other methods branch on which one it is. A control
// of the wrong type leaves all pointers null; the result is then 0, and later calls do nothing or
// return empty values.
int ListControl::AttachControl(QWidget* control, int kind, unsigned flags) {
  kind_ = kind;
  flags_ = flags;
  redraw_locks_ = 0;
  combo_ = kind == kKindComboBox ? qobject_cast<QComboBox*>(control) : nullptr;
  list_ = kind == kKindComboBox ? nullptr : qobject_cast<QListWidget*>(control);
  control_ = (combo_ || list_) ? control : nullptr;
  return control_ ? 1 : 0;
}

void ListControl::Detach() {
  control_ = nullptr;
  combo_ = nullptr;
  list_ = nullptr;
}

int ListControl::Count() const {
  if (combo_) return combo_->count();
  if (list_) return list_->count();
  return 0;
}

QString ListControl::ItemText(int index) const {
  if (combo_) return combo_->itemText(index);
  if (list_ && list_->item(index)) return list_->item(index)->text();
  return QString();
}

void ListControl::SetData(int index, int role, const QVariant& value) {
  if (combo_) combo_->setItemData(index, value, role);
  else if (list_ && list_->item(index)) list_->item(index)->setData(role, value);
}

QVariant ListControl::Data(int index, int role) const {
  if (combo_) return combo_->itemData(index, role);
  if (list_ && list_->item(index)) return list_->item(index)->data(role);
  return QVariant();
}

// takeItem hands the item over to the caller, so it has to be deleted here.
void ListControl::RemoveAt(int index) {
  if (combo_) combo_->removeItem(index);
  else if (list_) delete list_->takeItem(index);
}

// Unsorted controls append. Sorted ones insert before the first greater text, so equal texts keep
// their order of arrival: "b" added to "a", "B", "c" lands at 2. This relies on the existing items
// being in order already.
int ListControl::InsertText(const QString& text, int* index) {
  if (!control_) return 0;
  int position = Count();
  // Sorted controls keep their items in the order of their texts, without regard to case.
  if (control_->property("quillmar_sorted").toBool()) {
    for (int i = 0; i < Count(); ++i) {
      if (QString::compare(text, ItemText(i), Qt::CaseInsensitive) < 0) {
        position = i;
        break;
      }
    }
  }
  // control_ is set only along with one of the two, so without a combo box list_ is valid.
  if (combo_) combo_->insertItem(position, text);
  else list_->insertItem(position, text);
  if (index) *index = position;
  return 1;
}

int ListControl::AddString(const QString& text, quintptr data, int* index) {
  LockRedraw(false);
  int position = -1;
  int added = InsertText(text, &position);
  if (added) SetData(position, kDataRole, QVariant::fromValue(data));
  LockRedraw(true);
  if (added && index) *index = position;
  return added;
}

// The result tells a bad index (0) from an item whose data happens to be 0 (1).
int ListControl::GetItemData(int index, quintptr* data) const {
  if (index < 0 || index >= Count()) return 0;
  if (data) *data = Data(index, kDataRole).value<quintptr>();
  return 1;
}

// `false` locks and `true` unlocks. Calls nest through the counter: updates stop at the first lock
// and resume, with one repaint, at the last unlock. A surplus unlock is ignored.
void ListControl::LockRedraw(bool on) {
  if (!control_) return;
  if (!on) {
    if (redraw_locks_++ == 0) control_->setUpdatesEnabled(false);
  } else if (redraw_locks_ > 0 && --redraw_locks_ == 0) {
    control_->setUpdatesEnabled(true);
    control_->update();
  }
}

}  // namespace quillmar::ui
