// Ordering of list view cell texts: size texts by their byte count, all others in natural order.
#pragma once

#include <string_view>

namespace quillmar::ui {

// The byte count a size text stands for ("2 kB" is 2048, "900 Byte" is 900); false when the
// text carries none of the size units.
bool ParseSizeText(std::u16string_view text, double* bytes);

// Below, equal to or above zero as `a` sorts before, with or after `b`: two size texts by their
// byte counts; otherwise in natural number order once every thousands separator and every ":"
// is taken out of both.
int CompareCellTexts(std::u16string_view a, std::u16string_view b, std::u16string_view thousands_separator);

}  // namespace quillmar::ui
