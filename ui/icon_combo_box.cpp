// Icon combo box: item records in the model, icons in an image list that follows the DPI.
#include "ui/icon_combo_box.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QLineEdit>

#include "text/qt_text.h"
#include "ui/dialog_units.h"
#include "ui/icon_combo_delegate.h"
#include "ui/scale_factor.h"

namespace quillmar::ui {

namespace {
// Keeps a combo box's items, their owner pointers and their icons in step. Each item stores its
// owner and, where it has one, an index into the image list, and the delegate reads that index
// when it paints. Attach installs the delegate and calls Measure, which sizes the images and works
// out the row metrics that the delegate also uses. After a DPI change, OnDpiChanged measures again
// and then refreshes the decorations from the stored indices.
constexpr std::size_t kTextLimit = 260;
}

IconComboBox::IconComboBox() = default;

IconComboBox::~IconComboBox() { Detach(); }

// A control that is not a combo box makes AttachControl fail, and nothing else is set up then. The
// requested sizes are kept unscaled, so that Measure can apply the current scale each time it
// runs.
int IconComboBox::Attach(QComboBox* control, int icon_width, int icon_height, unsigned flags) {
  if (!AttachControl(control, kKindComboBox, flags)) return 0;
  requested_width_ = icon_width;
  requested_height_ = icon_height;
  // The template's height of a combo box is the height of its dropped-down list.
  QVariant dropped = control->property("quillmar_dropped_height");
  dropped_height_ = dropped.isValid() ? dropped.toInt() : 0;
  delegate_ = new IconComboDelegate(this, control);
  control->setItemDelegate(delegate_);
  Measure();
  return 1;
}

// The order matters: the items go while combo_ is still set, the combo box gets a plain delegate
// before ours is deleted, and the base class clears the pointers last. The image list is not
// destroyed, so a later Attach resizes it instead of creating it.
void IconComboBox::Detach() {
  if (!combo_) return;
  RemoveAll();
  if (delegate_ && combo_->itemDelegate() == delegate_) combo_->setItemDelegate(new QStyledItemDelegate(combo_));
  delete delegate_;
  delegate_ = nullptr;
  ListControl::Detach();
}

void IconComboBox::Measure() {
  if (!combo_) return;
  double scale = ScaleFactorOf(combo_);
  int dpi = DpiOf(combo_);
  // A requested 16 at scale 1.5 gives 24; a requested 0 takes the small-icon size for the DPI,
  // which is not scaled again.
  int icon_width = requested_width_ ? static_cast<int>(requested_width_ * scale) : SmallIconSize(dpi);
  int icon_height = requested_height_ ? static_cast<int>(requested_height_ * scale) : SmallIconSize(dpi);
  if (images_.IsCreated()) {
    images_.Resize(combo_, icon_width, icon_height);
  } else {
    images_.Create(0, combo_, icon_width, icon_height, 10, 10);
  }
  int height = QFontMetrics(combo_->font(), combo_).boundingRect(QStringLiteral("W")).height();
  height = std::max(height, QFontMetrics(combo_->font(), combo_).height());
  height = std::max(height, icon_height);
  // Truncated to whole pixels: scale 1.5 gives margins of 3 and 1.
  margin_x_ = static_cast<int>(2 * scale);
  margin_y_ = static_cast<int>(scale);
  const QWidget* parent = combo_->parentWidget() ? combo_->parentWidget() : combo_;
  height = std::max(height, DialogUnits::Of(parent).ToPixelsY(14) - 6);
  item_height_ = height;
  combo_->setIconSize(QSize(icon_width, icon_height));
  if (dropped_height_ > 0) {
    // Must stay the same sum as in the delegate's sizeHint, or the number of visible rows no
    // longer fits the dropped height. With a dropped height of 100, scale 1, item height 20 and
    // margin 1, a row is 24 and 4 rows show.
    int row = item_height_ + 4 * margin_y_;
    combo_->setMaxVisibleItems(std::max(1, static_cast<int>(dropped_height_ * scale) / row));
  }
}

void IconComboBox::OnDpiChanged() {
  Measure();
  // Resizing keeps the image indices valid, so only the decoration, which holds an icon of the old
  // size, has to be replaced.
  for (int i = 0; i < Count(); ++i) {
    QVariant icon = Data(i, kIconRole);
    if (icon.isValid()) SetData(i, Qt::DecorationRole, images_.GetIcon(icon.toInt()));
  }
}

int IconComboBox::AddString(const QString& text, quintptr owner, int* index) {
  if (!combo_) return 0;
  int position = -1;
  LockRedraw(false);
  int added = InsertText(text, &position);
  if (added) {
    SetData(position, kDataRole, QVariant::fromValue(owner));
    // Set even when the list has no image 0: the delegate then still leaves the icon's space, and
    // the text lines up with items that have one.
    SetData(position, kIconRole, 0);
    SetData(position, Qt::DecorationRole, images_.GetIcon(0));
  }
  LockRedraw(true);
  if (added && index) *index = position;
  return added;
}

int IconComboBox::AddItem(std::u16string_view text, void* owner, int icon_id, int* index) {
  if (!combo_) return 0;
  // Adds an image on each call, even for a repeated id. Removing an item leaves its image in
  // place, so the indices stored in other items do not shift.
  int icon = images_.AddIcon(icon_id);
  int position = -1;
  LockRedraw(false);
  int added = InsertText(ToQString(text), &position);
  if (added) {
    SetData(position, kDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(owner)));
    // Without a drawable icon the role stays unset, and the delegate starts the text at the left
    // edge.
    if (icon >= 0) {
      SetData(position, kIconRole, icon);
      SetData(position, Qt::DecorationRole, images_.GetIcon(icon));
    }
  }
  LockRedraw(true);
  if (added && index) *index = position;
  return added;
}

int IconComboBox::GetItemData(int index, quintptr* owner) const { return ListControl::GetItemData(index, owner); }

void IconComboBox::RemoveItem(int index) {
  if (index >= 0 && index < Count()) RemoveAt(index);
}

void IconComboBox::RemoveAll() {
  while (Count() > 0) RemoveItem(0);
}

// The outputs may each be null, and they are left untouched when the result is 0.
int IconComboBox::GetSelection(int* index, WideString* text, void** owner) const {
  if (!combo_ || combo_->currentIndex() < 0) return 0;
  int current = combo_->currentIndex();
  if (index) *index = current;
  if (text) *text = FromQString(combo_->itemText(current));
  if (owner) *owner = reinterpret_cast<void*>(Data(current, kDataRole).value<quintptr>());
  return 1;
}

// Index -1 is accepted and clears the selection.
int IconComboBox::Select(int index) {
  if (!combo_ || index < -1 || index >= Count()) return 0;
  combo_->setCurrentIndex(index);
  return 1;
}

void IconComboBox::SetText(std::u16string_view text) {
  if (!combo_) return;
  if (combo_->isEditable()) combo_->setEditText(ToQString(text));
}

void IconComboBox::GetText(WideString* text) const {
  if (!text) return;
  // Cut to 259 UTF-16 units; without a control the result is an empty text.
  QString value = combo_ ? combo_->currentText() : QString();
  *text = FromQString(value.left(static_cast<qsizetype>(kTextLimit - 1)));
}

// The search includes `start` and does not wrap round, so pass the last hit plus 1 to find the
// next one. `index` is written only on a match.
int IconComboBox::FindString(std::u16string_view text, bool exact, int start, int* index) const {
  QString wanted = ToQString(text);
  for (int i = std::max(start, 0); i < Count(); ++i) {
    QString item = ItemText(i);
    bool match = exact ? QString::compare(item, wanted, Qt::CaseInsensitive) == 0
                       : item.startsWith(wanted, Qt::CaseInsensitive);
    if (match) {
      if (index) *index = i;
      return 1;
    }
  }
  return 0;
}

// An item without stored data reads as 0, so a null owner matches it too.
int IconComboBox::FindByOwner(const void* owner, int start, int* index) const {
  for (int i = std::max(start, 0); i < Count(); ++i) {
    if (Data(i, kDataRole).value<quintptr>() == reinterpret_cast<quintptr>(owner)) {
      if (index) *index = i;
      return 1;
    }
  }
  return 0;
}

}  // namespace quillmar::ui
