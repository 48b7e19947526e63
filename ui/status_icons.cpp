// Status icons from a small-icon image list.
#include "ui/status_icons.h"

namespace quillmar::ui {

// Loads two icons into an image list and shows them on two labels, either of which may be null.
// Attach fills the list, sets the pixmaps and hides both labels; Show then switches between them,
// and OnDpiChanged resizes the list before setting the pixmaps again.
int StatusIcons::Attach(QLabel* error_icon, QLabel* normal_icon) {
  error_ = error_icon;
  normal_ = normal_icon;
  QWidget* window = error_icon ? error_icon : normal_icon;
  if (!images_.Create(kImageListSmallIcons, window, 0, 0, 10, 10)) return 0;
  images_.AddIcon(kStatusErrorIcon);
  images_.AddIcon(kStatusNormalIcon);
  SetImages();
  Show(Shown::kNone);
  return 1;
}

void StatusIcons::SetImages() {
  // The indexes follow the order of the AddIcon calls in Attach.
  if (error_) error_->setPixmap(images_.Pixmap(0));
  if (normal_) normal_->setPixmap(images_.Pixmap(1));
}

void StatusIcons::Show(Shown which) {
  if (error_) error_->setVisible(which == Shown::kError);
  if (normal_) normal_->setVisible(which == Shown::kNormal);
}

void StatusIcons::OnDpiChanged() {
  QWidget* window = error_ ? error_.data() : normal_.data();
  images_.Resize(window, 0, 0);
  SetImages();
}

}  // namespace quillmar::ui
