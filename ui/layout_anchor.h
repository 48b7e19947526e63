// Moves and stretches one control when its dialog is resized, by rules relative to the size change.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

namespace quillmar::ui {

inline constexpr unsigned kAnchorMoveRight = 0x001;        // keep the distance to the right edge
inline constexpr unsigned kAnchorMoveDown = 0x002;         // keep the distance to the bottom edge
inline constexpr unsigned kAnchorStretchWidth = 0x004;     // grow by the width change
inline constexpr unsigned kAnchorStretchHeight = 0x008;    // grow by the height change
inline constexpr unsigned kAnchorLeftProportional = 0x010;
inline constexpr unsigned kAnchorTopProportional = 0x020;
inline constexpr unsigned kAnchorHalfWidth = 0x040;        // grow by half the width change
inline constexpr unsigned kAnchorMoveHalfRight = 0x080;    // move by half the width change
inline constexpr unsigned kAnchorHalfHeight = 0x100;       // grow by half the height change
inline constexpr unsigned kAnchorMoveHalfDown = 0x200;     // move by half the height change

class LayoutAnchor {
 public:
  // Takes the control's place and the parent's size now; a reference size in dialog units
  // (both 0: the parent's current client size) stands for the parent instead.
  int Attach(QWidget* control, unsigned flags, int reference_width = 0, int reference_height = 0);
  // From the parent's size change, with its new client size.
  void OnSize(int width, int height);

 private:
  void Capture();

  unsigned flags_ = 0;
  QRect control_rect_;
  QRect reference_;
  int reference_width_units_ = 0, reference_height_units_ = 0;
  QPointer<QWidget> control_;
  int dpi_ = 0;
};

}  // namespace quillmar::ui
