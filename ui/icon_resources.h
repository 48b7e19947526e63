// The program's icons and cursors, looked up by their resource id.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace quillmar::ui {

class IconResources {
 public:
  // ":/quillmar/icons/<id>.svg"
  static QString PathOf(int id);
  static bool Exists(int id);
  // The icon drawn at exactly `size` device-independent pixels; null when the id is unknown.
  static QPixmap Render(int id, QSize size, qreal device_pixel_ratio = 1.0);
  // An icon that draws itself sharply at any size; null when the id is unknown.
  static QIcon Icon(int id);
  // A cursor drawn at 32 x 32 (scaled for the screen) with its hot spot at the
  // point the drawing marks; `fallback` when the id is unknown.
  static QCursor Cursor(int id, Qt::CursorShape fallback, qreal scale = 1.0);
};

// Hot spots of the cursor drawings, in 32 x 32 coordinates.
inline constexpr int kHandCursorId = 105;

}  // namespace quillmar::ui
