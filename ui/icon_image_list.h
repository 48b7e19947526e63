// A list of equally sized icon images that remembers each image's resource id, so the
// whole list can be rebuilt at another size when the window moves to another screen.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <vector>

class QPainter;
class QWidget;

namespace quillmar::ui {

inline constexpr unsigned kImageListColour32 = 0x01;
inline constexpr unsigned kImageListSmallIcons = 0x04;  // size from the small-icon size of the window's DPI
inline constexpr unsigned kImageListLargeIcons = 0x08;  // size from the large-icon size of the window's DPI
inline constexpr unsigned kImageListNotReloadable = 0x10;  // holds an image that has no resource id

// How an image is drawn.
enum class IconDrawStyle {
  kNormal,
  kSelected,  // blended with the highlight colour
  kDisabled,  // greyed
};

class IconImageList {
 public:
  // Any previous images are dropped. With the small- or large-icon flag the given size is ignored.
  int Create(unsigned flags, const QWidget* window, int width, int height, int initial_capacity = 10,
             int growth = 10);
  // Index of the new image, or -1 when the icon cannot be drawn (nothing is recorded then).
  int AddIcon(int icon_id);
  // An image from elsewhere; it can only be rescaled, not redrawn, later.
  int AddIconPixmap(const QPixmap& pixmap);
  // Redraws every image at the new size (with the small- or large-icon flag the size again
  // comes from the window's DPI). Indices stay valid. 1 when the list has the requested size.
  int Resize(const QWidget* window, int width, int height);
  QIcon GetIcon(int index) const;
  QPixmap Pixmap(int index) const;
  // Draws the image into `target` (scaled when the sizes differ). `highlight` tints selected images.
  void Draw(int index, QPainter& painter, const QRect& target, IconDrawStyle style,
            const QColor& highlight = QColor()) const;
  int Count() const { return static_cast<int>(images_.size()); }
  int ResourceIdOf(int index) const;
  void Destroy();

  bool IsCreated() const { return created_; }
  unsigned flags() const { return flags_; }
  QSize icon_size() const { return size_; }

 private:
  QSize SizeFor(const QWidget* window, int width, int height) const;
  QPixmap RenderResource(int icon_id, QSize size) const;

  unsigned flags_ = 0;
  std::vector<int> resource_ids_;  // 0 for images that have none
  std::vector<QPixmap> images_;
  QSize size_;
  qreal pixel_ratio_ = 1.0;
  bool created_ = false;
};

}  // namespace quillmar::ui
