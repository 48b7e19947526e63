// The two icons beside the status line: error and normal, at most one of them shown.
#pragma once

#include <QLabel>
#include <QPointer>

#include "ui/icon_image_list.h"

namespace quillmar::ui {

inline constexpr int kStatusErrorIcon = 109;
inline constexpr int kStatusNormalIcon = 124;

class StatusIcons {
 public:
  enum class Shown { kNone, kError, kNormal };

  // Builds the small-icon list and sets the icons; both start hidden.
  int Attach(QLabel* error_icon, QLabel* normal_icon);
  void Show(Shown which);
  // Rebuilds the images at the small-icon size of the new DPI and sets them again.
  void OnDpiChanged();
  const IconImageList& images() const { return images_; }

 private:
  void SetImages();

  IconImageList images_;
  QPointer<QLabel> error_;
  QPointer<QLabel> normal_;
};

}  // namespace quillmar::ui
