// The grip drawn in a resizable dialog's bottom-right corner; hidden while the dialog is maximised.
#pragma once

#include <QPointer>
#include <QRect>
#include <QSizeGrip>

namespace quillmar::ui {

class SizeGrip {
 public:
  SizeGrip() = default;
  ~SizeGrip();
  SizeGrip(const SizeGrip&) = delete;
  SizeGrip& operator=(const SizeGrip&) = delete;

  int Attach(QWidget* dialog, unsigned flags = 0);
  // The grip paints itself; kept so the dialog's paint handling reads as before. 1.
  int Paint() { return 1; }
  // True when a point (dialog coordinates) is a bottom-right sizing hit.
  bool HitTest(const QPoint& point) const;
  // On every size change: the grip moves to the new corner, or hides when maximised.
  void Invalidate();
  // On a DPI change: the grip takes its size again.
  void Reset();
  QRect GripRect() const;
  bool IsShown() const { return grip_ && grip_->isVisible(); }

 private:
  QPointer<QWidget> dialog_;
  QPointer<QSizeGrip> grip_;
  unsigned flags_ = 0;
  QSize size_;
};

}  // namespace quillmar::ui
