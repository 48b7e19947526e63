// The DPI of a list view: its scale factor, the size of its row icons and its header's sort icons.
#pragma once

#include <memory>

#include "ui/header_sort_style.h"
#include "ui/icon_image_list.h"

class QTreeView;

namespace quillmar::ui {

class ListViewScale {
 public:
  ListViewScale() = default;
  ListViewScale(const ListViewScale&) = delete;
  ListViewScale& operator=(const ListViewScale&) = delete;

  // Takes the factor of the list's screen and sizes its row icons (in 96-DPI pixels, 0: the
  // system's small icon size). With `sort_arrows`, header icons A and B (resource ids, 0: none)
  // show a descending and an ascending column in place of the style's arrows.
  void Attach(QTreeView* list, int icon_width, int icon_height, bool sort_arrows, int header_icon_a,
              int header_icon_b);
  // Gives the header its own style back; `list` may be absent.
  void Detach(QTreeView* list);
  // Resizes the icons for a new factor; the factor before it.
  double Change(QTreeView* list, double new_factor);
  double factor() const { return factor_; }

 private:
  void ApplyIconSize(QTreeView* list) const;

  double factor_ = 1.0;
  int icon_width_ = 0;
  int icon_height_ = 0;
  IconImageList header_images_;
  std::unique_ptr<HeaderSortStyle> header_style_;  // set on the header while it shows the owner's arrows
};

}  // namespace quillmar::ui
