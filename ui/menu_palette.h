// The colours of the drawn popup menu, chosen for the light or dark appearance of the desktop.
#pragma once

#include <QColor>

class QPalette;

namespace quillmar::ui {

// Menu flags.
inline constexpr unsigned kMenuExtraHeight = 0x1;  // every item gets 8 extra pixels (96 DPI) of height
inline constexpr unsigned kMenuForceDark = 0x2;
inline constexpr unsigned kMenuForceLight = 0x4;
inline constexpr unsigned kMenuFollowDark = 0x8;  // dark while the desktop's appearance is dark

struct MenuPalette {
  bool dark = false;
  QColor highlight_fill;
  QColor gradient_start;
  QColor gradient_end;
  QColor background;
  QColor text;
  QColor disabled_text;
  QColor check_mark;
  QColor separator;
  QColor icon_column;
  QColor frame;  // the desktop's own highlight colour: the selected item's and check cell's frame
};

// Moves every channel c of `colour` to c + amount x (255 - c), clamped to 0..255; an amount
// outside -1 < amount <= 1 leaves the colour as it is.
QColor BlendColour(const QColor& colour, double amount);

// A colour given as 0x00BBGGRR, the byte order the menu's fixed colours are written in.
QColor ColourFromBgr(unsigned bgr);

// The palette for the menu flags and the appearance that `system` (the application's
// palette) describes.
MenuPalette ChooseMenuPalette(unsigned flags, const QPalette& system);

}  // namespace quillmar::ui
