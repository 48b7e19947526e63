// The DPI of a list view: its scale factor, the size of its row icons and its header's sort icons.
#include "ui/list_view_scale.h"

#include <QHeaderView>
#include <QTreeView>

#include "ui/scale_factor.h"

namespace quillmar::ui {

namespace {

constexpr int kHeaderIconSize = 16;  // at 96 DPI

}  // namespace

void ListViewScale::Attach(QTreeView* list, int icon_width, int icon_height, bool sort_arrows,
                           int header_icon_a, int header_icon_b) {
  icon_width_ = icon_width;
  icon_height_ = icon_height;
  factor_ = ScaleFactorOf(list);
  ApplyIconSize(list);
  QHeaderView* header = list->header();
  if (!sort_arrows || !header || header_icon_a <= 0 || header_icon_b <= 0) return;
  const int size = Scaled(list, kHeaderIconSize);
  if (!header_images_.Create(0, list, size, size, 2) || header_images_.AddIcon(header_icon_a) != 0 ||
      header_images_.AddIcon(header_icon_b) != 1) {
    // Without both images the style's own arrows stay.
    header_images_.Destroy();
    return;
  }
  header_style_ = std::make_unique<HeaderSortStyle>(&header_images_);
  header->setStyle(header_style_.get());
}

void ListViewScale::Detach(QTreeView* list) {
  if (list && header_style_ && list->header()->style() == header_style_.get())
    list->header()->setStyle(nullptr);
  header_style_.reset();
  header_images_.Destroy();
}

double ListViewScale::Change(QTreeView* list, double new_factor) {
  const double old_factor = factor_;
  factor_ = new_factor;
  ApplyIconSize(list);
  if (header_images_.IsCreated()) {
    const int size = static_cast<int>(kHeaderIconSize * new_factor);
    header_images_.Resize(list, size, size);
  }
  return old_factor;
}

void ListViewScale::ApplyIconSize(QTreeView* list) const {
  if (!list) return;
  const int dpi = static_cast<int>(factor_ * kBaseDpi);
  const int width = icon_width_ > 0 ? static_cast<int>(icon_width_ * factor_) : SmallIconSize(dpi);
  const int height = icon_height_ > 0 ? static_cast<int>(icon_height_ * factor_) : SmallIconSize(dpi);
  list->setIconSize(QSize(width, height));
}

}  // namespace quillmar::ui
