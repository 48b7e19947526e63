// Conversions between the program's wide string and Qt's string at the widget boundary.
#pragma once

#include <QString>
#include <string_view>

#include "text/wide_string.h"

namespace quillmar {

inline QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline WideString FromQString(const QString& text) {
  return WideString(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                        static_cast<std::size_t>(text.size())));
}

}  // namespace quillmar
