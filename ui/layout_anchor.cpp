// Anchor rules applied to the control rectangle taken at attach.
#include "ui/layout_anchor.h"

#include "ui/dialog_units.h"
#include "ui/scale_factor.h"

namespace quillmar::ui {

// Places one control from its parent's new size, by the flags given at attach. Capture records the
// control's rectangle, a reference size and the DPI, and OnSize computes each new place from that
// record, not from the current geometry, so rounding does not add up over many resizes. The
// control needs a parent, or Attach returns 0.
int LayoutAnchor::Attach(QWidget* control, unsigned flags, int reference_width, int reference_height) {
  if (!control || !control->parentWidget()) return 0;
  control_ = control;
  flags_ = flags;
  reference_width_units_ = reference_width;
  reference_height_units_ = reference_height;
  Capture();
  return 1;
}

void LayoutAnchor::Capture() {
  QWidget* parent = control_->parentWidget();
  control_rect_ = control_->geometry();
  // One nonzero value is enough to choose the reference size over the parent's own.
  if (reference_width_units_ || reference_height_units_) {
    reference_ = DialogUnits::Of(parent).MapRect(0, 0, reference_width_units_, reference_height_units_);
  } else {
    reference_ = parent->rect();
  }
  dpi_ = DpiOf(control_);
}

void LayoutAnchor::OnSize(int width, int height) {
  if (!control_) return;
  // After a move to a screen of another DPI the first size change only takes the places anew.
  if (DpiOf(control_) != dpi_) {
    Capture();
    return;
  }
  const QRect& c = control_rect_;
  int dw = width - reference_.width();
  int dh = height - reference_.height();
  int left = c.left();
  // The first matching flag wins. With reference width 400, new width 500 and left 40, moving
  // right gives 140, proportional 50 and half 90.
  if (flags_ & kAnchorMoveRight) left = c.left() + dw;
  else if (flags_ & kAnchorLeftProportional) left = reference_.width() ? c.left() * width / reference_.width() : c.left();
  else if (flags_ & kAnchorMoveHalfRight) left = c.left() + static_cast<int>(dw * 0.5);
  int top = c.top();
  if (flags_ & kAnchorMoveDown) top = c.top() + dh;
  else if (flags_ & kAnchorTopProportional) top = reference_.height() ? c.top() * height / reference_.height() : c.top();
  else if (flags_ & kAnchorMoveHalfDown) top = c.top() + static_cast<int>(dh * 0.5);
  int w = c.width();
  // Independent of the move flags, so a control can both move and grow.
  if (flags_ & kAnchorStretchWidth) w = c.width() + dw;
  else if (flags_ & kAnchorHalfWidth) w = c.width() + static_cast<int>(dw * 0.5);
  int h = c.height();
  if (flags_ & kAnchorStretchHeight) h = c.height() + dh;
  else if (flags_ & kAnchorHalfHeight) h = c.height() + static_cast<int>(dh * 0.5);
  // Shrinking below the captured size can make these negative, hence the floor of 0.
  control_->setGeometry(left, top, std::max(w, 0), std::max(h, 0));
  control_->update();
}

}  // namespace quillmar::ui
