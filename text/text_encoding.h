// Conversions between UTF-16 text and byte encodings; invalid input never reads past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillmar {

// The one UTF-8 decoder of the program; callers differ only in what they make of bytes that
// are not UTF-8. `length` is 0 where the bytes at `at` form no valid sequence: a stray
// continuation byte, an overlong form, a surrogate, a code point past U+10FFFF, or a sequence
// cut off by the end.
struct Utf8Sequence {
  std::uint32_t code = 0;
  std::size_t length = 0;
};
Utf8Sequence Utf8SequenceAt(std::string_view bytes, std::size_t at);
// Appends a code point as one UTF-16 unit or as a surrogate pair.
void AppendUtf16(std::u16string& text, std::uint32_t code);

// Invalid or truncated sequences become U+FFFD, one per offending byte.
std::u16string DecodeUtf8(std::string_view bytes);
// Unpaired surrogates become U+FFFD.
std::string EncodeUtf8(std::u16string_view text);
// The locale's narrow encoding (the program's "ANSI code page"): UTF-8 on a normal
// Linux system; other encodings go through iconv, unrepresentable characters become "?".
std::string EncodeLocaleNarrow(std::u16string_view text);
std::u16string DecodeLocaleNarrow(std::string_view bytes);

}  // namespace quillmar
