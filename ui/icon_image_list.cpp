// Images drawn from the program's icon resources at the list's size, redrawn on resize.
#include "ui/icon_image_list.h"

#include <QPainter>
#include <QWidget>

#include "ui/icon_resources.h"
#include "ui/scale_factor.h"

namespace quillmar::ui {

// Holds icon images in one vector and their resource ids in another, where the same index means
// the same image, so the two must grow and clear together. Create comes first: until it succeeds,
// adding returns -1 and Resize returns 0. SizeFor settles the image size for both Create and
// Resize, and the small-icon flag wins over the large-icon one. Resize renders images again from
// their ids, or rescales those without one, and Draw paints a single image in a given style.
QSize IconImageList::SizeFor(const QWidget* window, int width, int height) const {
  if (flags_ & kImageListSmallIcons) {
    int side = SmallIconSize(DpiOf(window));
    return QSize(side, side);
  }
  if (flags_ & kImageListLargeIcons) {
    int side = LargeIconSize(DpiOf(window));
    return QSize(side, side);
  }
  return QSize(width, height);
}

// Uses the stored pixel ratio, so it suits additions to the current list; Resize renders directly
// because its new ratio is not stored until all images are done.
QPixmap IconImageList::RenderResource(int icon_id, QSize size) const {
  return IconResources::Render(icon_id, size, pixel_ratio_);
}

int IconImageList::Create(unsigned flags, const QWidget* window, int width, int height, int initial_capacity,
                          int /*growth*/) {
  Destroy();
  // The not-reloadable bit records what the list holds and is set by AddIconPixmap, so a caller's
  // value is dropped. The flags must be stored before SizeFor reads them.
  flags_ = flags & ~kImageListNotReloadable;
  size_ = SizeFor(window, width, height);
  // An empty size leaves the list not created, with its previous images already gone.
  if (size_.isEmpty()) return 0;
  pixel_ratio_ = window ? window->devicePixelRatioF() : 1.0;
  resource_ids_.reserve(static_cast<std::size_t>(std::max(initial_capacity, 0)));
  images_.reserve(static_cast<std::size_t>(std::max(initial_capacity, 0)));
  created_ = true;
  return 1;
}

// Ids are not checked for duplicates: adding the same one twice gives two images with two indices.
int IconImageList::AddIcon(int icon_id) {
  if (!created_) return -1;
  QPixmap pixmap = RenderResource(icon_id, size_);
  // Recording an id without its image would shift every later image on the next resize.
  if (pixmap.isNull()) return -1;
  images_.push_back(pixmap);
  resource_ids_.push_back(icon_id);
  return Count() - 1;
}

int IconImageList::AddIconPixmap(const QPixmap& pixmap) {
  if (!created_ || pixmap.isNull()) return -1;
  flags_ |= kImageListNotReloadable;
  // Scaled to physical pixels, ignoring the proportions: size 16 at ratio 1.5 becomes 24 pixels,
  // and the ratio set next makes it count as 16 again.
  images_.push_back(pixmap.scaled(size_ * pixel_ratio_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  images_.back().setDevicePixelRatio(pixel_ratio_);
  // The 0 keeps both vectors equally long and tells Resize to rescale this image instead of
  // rendering it.
  resource_ids_.push_back(0);
  return Count() - 1;
}

int IconImageList::Resize(const QWidget* window, int width, int height) {
  if (!created_) return 0;
  QSize size = SizeFor(window, width, height);
  qreal ratio = window ? window->devicePixelRatioF() : pixel_ratio_;
  // The ratio counts too: the same logical size on a screen with another ratio needs different
  // pixels.
  if (size == size_ && ratio == pixel_ratio_) return 1;
  if (size.isEmpty()) return 0;
  // Built aside and moved in only when complete, so a failure part way leaves images, size and
  // ratio matching each other.
  std::vector<QPixmap> rebuilt;
  rebuilt.reserve(images_.size());
  for (std::size_t i = 0; i < images_.size(); ++i) {
    QPixmap pixmap;
    if (resource_ids_[i] != 0) {
      pixmap = IconResources::Render(resource_ids_[i], size, ratio);
    } else {
      pixmap = images_[i].scaled(size * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      pixmap.setDevicePixelRatio(ratio);
    }
    if (pixmap.isNull()) return 0;  // the old list stays
    rebuilt.push_back(pixmap);
  }
  images_ = std::move(rebuilt);
  size_ = size;
  pixel_ratio_ = ratio;
  return 1;
}

// The range check for GetIcon and Draw as well: an index such as the -1 of a failed AddIcon gives
// a null pixmap, which they turn into an empty icon or no drawing.
QPixmap IconImageList::Pixmap(int index) const {
  if (index < 0 || index >= Count()) return QPixmap();
  return images_[static_cast<std::size_t>(index)];
}

QIcon IconImageList::GetIcon(int index) const {
  QPixmap pixmap = Pixmap(index);
  return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

// 0 means either an index out of range or an image added without a resource id.
int IconImageList::ResourceIdOf(int index) const {
  if (index < 0 || index >= Count()) return 0;
  return resource_ids_[static_cast<std::size_t>(index)];
}

void IconImageList::Draw(int index, QPainter& painter, const QRect& target, IconDrawStyle style,
                         const QColor& highlight) const {
  QPixmap pixmap = Pixmap(index);
  if (pixmap.isNull()) return;
  if (style == IconDrawStyle::kDisabled) {
    pixmap = QIcon(pixmap).pixmap(pixmap.size() / pixmap.devicePixelRatio(), QIcon::Disabled);
  }
  painter.drawPixmap(target, pixmap);
  if (style == IconDrawStyle::kSelected && highlight.isValid()) {
    // Tint only the drawn pixels, half strength, like a selected image in a list.
    QPixmap tint(pixmap.size());
    tint.fill(Qt::transparent);
    QPainter tinter(&tint);
    tinter.drawPixmap(0, 0, pixmap);
    // From here on, painting takes its coverage from what is already in the pixmap, so the icon
    // has to be drawn first; transparent parts stay clear.
    tinter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QColor colour = highlight;
    colour.setAlphaF(0.5);
    tinter.fillRect(tint.rect(), colour);
    tinter.end();
    tint.setDevicePixelRatio(pixmap.devicePixelRatio());
    painter.drawPixmap(target, tint);
  }
}

// Leaves the flags and the pixel ratio alone; Create sets both again.
void IconImageList::Destroy() {
  images_.clear();
  resource_ids_.clear();
  size_ = QSize();
  created_ = false;
}

}  // namespace quillmar::ui
