// Icons rendered from the SVG drawings bundled into the program.
#include "ui/icon_resources.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// The bundled resources live in a static library, so they are registered explicitly.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace quillmar::ui {

namespace {

void EnsureRegistered() {
  static const bool registered = [] {
    InitIconResources();
    return true;
  }();
  (void)registered;
}

QPoint HotSpotOf(int id) {
  // The hand's finger tip.
  if (id == kHandCursorId) return QPoint(12, 3);
  return QPoint(0, 0);
}

}  // namespace

QString IconResources::PathOf(int id) { return QStringLiteral(":/quillmar/icons/%1.svg").arg(id); }

bool IconResources::Exists(int id) {
  EnsureRegistered();
  return QFile::exists(PathOf(id));
}

QPixmap IconResources::Render(int id, QSize size, qreal device_pixel_ratio) {
  if (!Exists(id) || size.isEmpty()) return QPixmap();
  QSvgRenderer renderer(PathOf(id));
  if (!renderer.isValid()) return QPixmap();
  QPixmap pixmap(size * device_pixel_ratio);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
  }
  pixmap.setDevicePixelRatio(device_pixel_ratio);
  return pixmap;
}

QIcon IconResources::Icon(int id) {
  if (!Exists(id)) return QIcon();
  // Rendered at the sizes the drawings are made for, so no icon engine plugin is needed.
  QIcon icon;
  for (int side : {16, 20, 24, 32, 48, 64}) icon.addPixmap(Render(id, QSize(side, side)));
  return icon;
}

QCursor IconResources::Cursor(int id, Qt::CursorShape fallback, qreal scale) {
  int side = static_cast<int>(32 * scale);
  QPixmap pixmap = Render(id, QSize(side, side));
  if (pixmap.isNull()) return QCursor(fallback);
  QPoint hot = HotSpotOf(id) * scale;
  return QCursor(pixmap, hot.x(), hot.y());
}

}  // namespace quillmar::ui
