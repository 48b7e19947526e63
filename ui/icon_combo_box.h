// A combo box whose items show a small icon before their text and carry an owner's pointer.
#pragma once

#include <QComboBox>
#include <memory>

#include "text/wide_string.h"
#include "ui/icon_image_list.h"
#include "ui/list_control.h"

namespace quillmar::ui {

class IconComboDelegate;

class IconComboBox : public ListControl {
 public:
  IconComboBox();
  ~IconComboBox() override;

  // Icon size at 96 DPI, 0 = the small-icon size of the screen.
  int Attach(QComboBox* control, int icon_width, int icon_height, unsigned flags);
  // Removes all items first.
  void Detach() override;
  // With icon index 0; see AddItem for adding with an icon.
  int AddString(const QString& text, quintptr owner, int* index) override;
  // The owner pointer of the item.
  int GetItemData(int index, quintptr* owner) const override;

  // Appends the icon to the list (also when it is there already) and adds the text in its
  // sorted place with the owner's pointer; 1 on success.
  int AddItem(std::u16string_view text, void* owner, int icon_id, int* index);
  void RemoveItem(int index);
  void RemoveAll();
  // 0 when nothing is selected.
  int GetSelection(int* index, WideString* text, void** owner) const;
  int Select(int index);
  void SetText(std::u16string_view text);
  // At most 260 characters of the control's text.
  void GetText(WideString* text) const;
  // Exact (whole text) or prefix match without regard to case, from `start` on.
  int FindString(std::u16string_view text, bool exact, int start, int* index) const;
  // Start -1 searches from the first item.
  int FindByOwner(const void* owner, int start, int* index) const;
  void OnDpiChanged();

  // Height of one item without the list's margins, and the margins.
  int item_height() const { return item_height_; }
  int vertical_margin() const { return margin_y_; }
  int horizontal_margin() const { return margin_x_; }
  const IconImageList& images() const { return images_; }

 private:
  friend class IconComboDelegate;
  static constexpr int kIconRole = kDataRole + 1;
  void Measure();

  int requested_width_ = 0, requested_height_ = 0;
  IconImageList images_;
  int item_height_ = 0;
  int margin_x_ = 0, margin_y_ = 0;
  int dropped_height_ = 0;
  IconComboDelegate* delegate_ = nullptr;
};

}  // namespace quillmar::ui
