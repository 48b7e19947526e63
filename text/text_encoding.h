// Conversions between UTF-16 text and byte encodings; invalid input never reads past its end.
#pragma once

#include <string>
#include <string_view>

namespace quillmar {

// Invalid or truncated sequences become U+FFFD, one per offending byte.
std::u16string DecodeUtf8(std::string_view bytes);
// Unpaired surrogates become U+FFFD.
std::string EncodeUtf8(std::u16string_view text);
// The locale's narrow encoding (the program's "ANSI code page"): UTF-8 on a normal
// Linux system; other encodings go through iconv, unrepresentable characters become "?".
std::string EncodeLocaleNarrow(std::u16string_view text);
std::u16string DecodeLocaleNarrow(std::string_view bytes);

}  // namespace quillmar
