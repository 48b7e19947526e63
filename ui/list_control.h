// The plain wrapper of a combo box or list box: sorted adding, item data and a counted redraw lock.
#pragma once

#include <QString>
#include <QtGlobal>

#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <QWidget>

namespace quillmar::ui {

inline constexpr int kKindComboBox = 1;
inline constexpr int kKindListBox = 2;

class ListControl {
 public:
  ListControl() = default;
  virtual ~ListControl() = default;
  ListControl(const ListControl&) = delete;
  ListControl& operator=(const ListControl&) = delete;

  // Binds a QComboBox (kind 1) or a QListWidget (any other kind); 1 on success.
  int AttachControl(QWidget* control, int kind, unsigned flags);
  virtual void Detach();
  // Adds the text (in its sorted place when the control sorts) with the item data.
  virtual int AddString(const QString& text, quintptr data, int* index);
  virtual int GetItemData(int index, quintptr* data) const;
  // Only the first switch-off and the last switch-on reach the control.
  void LockRedraw(bool on);
  int Count() const;
  QString ItemText(int index) const;
  QWidget* control() const { return control_; }
  QComboBox* combo() const { return combo_; }

 protected:
  static constexpr int kDataRole = 0x0100;  // Qt::UserRole
  int InsertText(const QString& text, int* index);
  void SetData(int index, int role, const QVariant& value);
  QVariant Data(int index, int role) const;
  void RemoveAt(int index);

  int kind_ = kKindComboBox;
  int redraw_locks_ = 0;
  unsigned flags_ = 0;
  // Guarded: the dialog may delete its controls before the wrapper is detached.
  QPointer<QWidget> control_;
  QPointer<QComboBox> combo_;
  QPointer<QListWidget> list_;
};

}  // namespace quillmar::ui
