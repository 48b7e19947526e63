// Size grip over QSizeGrip, kept in the corner by the dialog's size handling.
#include "ui/size_grip.h"

#include <QWidget>

namespace quillmar::ui {

// Keeps a QSizeGrip child in a dialog's bottom-right corner. Attach creates it, Reset takes its
// size, and Invalidate places it and hides it while the dialog is maximised or full screen. If the
// dialog has already deleted its child, the QPointer is null and this delete does nothing.
SizeGrip::~SizeGrip() { delete grip_.data(); }

int SizeGrip::Attach(QWidget* dialog, unsigned flags) {
  if (!dialog) return 0;
  dialog_ = dialog;
  flags_ = flags;
  grip_ = new QSizeGrip(dialog);
  Reset();
  return 1;
}

void SizeGrip::Reset() {
  if (!grip_) return;
  size_ = grip_->sizeHint();
  grip_->resize(size_);
  Invalidate();
}

QRect SizeGrip::GripRect() const {
  if (!dialog_) return QRect();
  // A 400x300 dialog with a 16x16 grip gives a top-left corner of (384, 284).
  return QRect(QPoint(dialog_->width() - size_.width(), dialog_->height() - size_.height()), size_);
}

void SizeGrip::Invalidate() {
  if (!grip_ || !dialog_) return;
  bool maximised = dialog_->isMaximized() || dialog_->isFullScreen();
  grip_->setGeometry(GripRect());
  grip_->setVisible(!maximised);
  if (!maximised) grip_->raise();
}

bool SizeGrip::HitTest(const QPoint& point) const {
  if (!dialog_ || dialog_->isMaximized() || dialog_->isFullScreen()) return false;
  return GripRect().contains(point);
}

}  // namespace quillmar::ui
