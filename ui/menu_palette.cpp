// Choosing the drawn popup menu's colours from the menu flags and the desktop's palette.
#include "ui/menu_palette.h"

#include <QPalette>
#include <algorithm>

namespace quillmar::ui {

namespace {

// Settles light or dark first, then fills a MenuPalette from fixed colours or from the desktop's
// own. The flags can override what the desktop's text colour suggests, and fixed colours are used
// when a dark look is requested or a dark one is turned light. Highlight shades are in both cases
// blended from the desktop's highlight colour, so the menu follows its accent.
bool IsLight(const QColor& colour) {
  return colour.red() + colour.green() + colour.blue() >= 384;
}

}  // namespace

QColor BlendColour(const QColor& colour, double amount) {
  // Written as a negation so that NaN, which fails both comparisons, also returns the colour
  // unchanged.
  if (!(amount > -1.0 && amount <= 1.0)) return colour;
  // Positive amounts move towards white: 100 at 0.85 becomes 231. Negative ones darken: 100 at
  // -0.4 becomes 38, while 0 would reach -102 and is clamped to 0.
  auto channel = [amount](int c) { return std::clamp(static_cast<int>(c + amount * (255 - c)), 0, 255); };
  return QColor(channel(colour.red()), channel(colour.green()), channel(colour.blue()));
}

QColor ColourFromBgr(unsigned bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

MenuPalette ChooseMenuPalette(unsigned flags, const QPalette& system) {
  const QColor system_text = system.color(QPalette::Active, QPalette::WindowText);
  // A desktop in dark appearance shows light text on a dark window.
  const bool desktop_dark = system.color(QPalette::Active, QPalette::Window).lightness() < 128;
  // Light text implies a dark background; a channel average of 128 or more counts as light.
  bool dark = IsLight(system_text);
  bool fixed = false;
  if (((flags & kMenuFollowDark) && desktop_dark) || (flags & kMenuForceDark)) {
    dark = true;
    fixed = true;
  }
  // Tested last, so forcing light wins when both force flags are set.
  if (flags & kMenuForceLight) {
    fixed = dark;  // the system's own colours would be the dark ones
    dark = false;
  }

  const QColor highlight = system.color(QPalette::Active, QPalette::Highlight);
  MenuPalette palette;
  palette.dark = dark;
  palette.frame = highlight;
  palette.separator = ColourFromBgr(0x828282);
  if (!dark) {
    palette.highlight_fill = BlendColour(highlight, 0.85);
    palette.gradient_start = BlendColour(highlight, 0.98);
    palette.gradient_end = BlendColour(highlight, 0.7);
    palette.check_mark = ColourFromBgr(0x505050);
    if (fixed) {
      palette.text = ColourFromBgr(0x000000);
      palette.disabled_text = ColourFromBgr(0x6D6D6D);
      palette.background = ColourFromBgr(0xFFFFFF);
      palette.icon_column = ColourFromBgr(0xF0F0F0);
    }
  } else {
    palette.highlight_fill = BlendColour(highlight, -0.4);
    palette.gradient_start = BlendColour(highlight, -0.2);
    palette.gradient_end = BlendColour(highlight, -0.5);
    palette.check_mark = ColourFromBgr(0xAFAFAF);
    if (fixed) {
      palette.text = ColourFromBgr(0xFFFFFF);
      palette.disabled_text = ColourFromBgr(0x7E7E7E);
      palette.background = ColourFromBgr(0x2C2C2C);
      palette.icon_column = ColourFromBgr(0x161616);
    }
  }
  // The system's colours are taken as one set, which keeps text and background matched.
  if (!fixed) {
    palette.text = system_text;
    palette.disabled_text = system.color(QPalette::Disabled, QPalette::WindowText);
    palette.background = system.color(QPalette::Active, QPalette::Base);
    palette.icon_column = system.color(QPalette::Active, QPalette::Button);
  }
  return palette;
}

}  // namespace quillmar::ui
