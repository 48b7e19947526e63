// A window's show state and normal rectangle as the one line of text that is stored.
#pragma once

#include <string_view>

#include "text/wide_string.h"

namespace quillmar::ui {

// Show commands as stored in the placement text.
inline constexpr int kShowHide = 0;
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMinimized = 2;
inline constexpr int kShowMaximized = 3;
inline constexpr int kShow = 5;
inline constexpr int kShowMinNoActive = 7;

struct WindowPlacement {
  int show = kShowNormal;
  // Edges of the normal (restored) window; right and bottom lie just outside it.
  int left = 0, top = 0, right = 0, bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const WindowPlacement&) const = default;
};

// "%d,%i,%i,%i,%i": show command, left, top, right, bottom.
WideString FormatPlacement(const WindowPlacement& placement);
// True only when the text starts with exactly five numbers in that layout; text after
// the fifth number is ignored. The edges also accept "0x" hexadecimal and leading-zero octal.
bool ParsePlacement(std::u16string_view text, WindowPlacement* placement);

}  // namespace quillmar::ui
