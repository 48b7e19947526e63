// UTF-8 and locale encoding conversions for the wide string.
#include "text/text_encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace quillmar {

// Converts between UTF-16 text and UTF-8 or the locale's own byte encoding. DecodeUtf8 steps
// through the bytes with Utf8SequenceAt and hands each code point to AppendUtf16, while EncodeUtf8
// goes the other way and joins surrogate pairs itself. The locale functions at the end use these
// two directly when the locale is UTF-8 or ASCII and go through iconv otherwise. Utf8SequenceAt
// reads the lead byte before checking any length, so `at` must be less than the size of `bytes`.
Utf8Sequence Utf8SequenceAt(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  // Lead byte ranges that can start a valid sequence, and the smallest code point each
  // sequence length may carry (anything smaller is an overlong form).
  std::size_t length = 0;
  std::uint32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    smallest = 0x10000;
  } else {
    return {};
  }
  // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for length 2, 3 or 4.
  // The bytes E2 82 AC give 0x2, then 0x82, then 0x20AC.
  std::uint32_t code = lead & (0x7Fu >> length);
  if (at + length > bytes.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(at + k) & 0x3Fu);
  }
  // E0 80 80 decodes to 0, below 0x800, and is refused as overlong; ED A0 80 gives the surrogate
  // 0xD800.
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

void AppendUtf16(std::u16string& text, std::uint32_t code) {
  if (code >= 0x10000) {
    const std::uint32_t offset = code - 0x10000;
    // 0x1F600 has the offset 0xF600, which splits into 0x3D and 0x200 and becomes D83D DE00.
    text.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
  } else {
    text.push_back(static_cast<char16_t>(code));
  }
}

std::u16string DecodeUtf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    Utf8Sequence sequence = Utf8SequenceAt(bytes, at);
    // The length of 1 keeps the loop moving; a cut-off E2 82 at the end yields two U+FFFD.
    if (sequence.length == 0) sequence = {0xFFFD, 1};
    AppendUtf16(out, sequence.code);
    at += sequence.length;
  }
  return out;
}

std::string EncodeUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Reverses the split in AppendUtf16. The extra step of `i` keeps the low half from being
      // encoded again as an unpaired surrogate.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

namespace {

// The C locale reports ASCII; texts there are treated as UTF-8 as well, which is what
// every file and peer of the program expects on Linux.
bool LocaleIsUtf8OrAscii() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr) return true;
  return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0 ||
         strcasecmp(codeset, "ANSI_X3.4-1968") == 0 || strcasecmp(codeset, "ASCII") == 0;
}

// Converts with iconv, replacing each unconvertible input unit and carrying on.
std::string IconvConvert(const char* to, const char* from, std::string_view input, std::size_t unit,
                         std::string_view replacement) {
  iconv_t cd = iconv_open(to, from);
  // An encoding that iconv does not know gives an empty result, whatever the input.
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out;
  std::string chunk(4096, '\0');
  char* in = const_cast<char*>(input.data());
  std::size_t in_left = input.size();
  while (in_left > 0) {
    char* dst = chunk.data();
    std::size_t dst_left = chunk.size();
    const std::size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
    // Taken before `r` is examined, because iconv may have written output before it stopped at a
    // full buffer or a bad unit.
    out.append(chunk.data(), chunk.size() - dst_left);
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // Invalid or incomplete input: skip one unit and mark the gap.
      const std::size_t skip = std::min(unit, in_left);
      in += skip;
      // `skip` is limited to what is left, so a single leftover byte of a two-byte unit ends the
      // loop instead of wrapping in_left.
      in_left -= skip;
      out.append(replacement);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string EncodeLocaleNarrow(std::u16string_view text) {
  if (LocaleIsUtf8OrAscii()) return EncodeUtf8(text);
  // iconv reads the code units' own memory, two bytes each; the UTF-16LE label matches that memory
  // on a little-endian machine.
  const std::string_view raw(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  return IconvConvert(nl_langinfo(CODESET), "UTF-16LE", raw, 2, "?");
}

std::u16string DecodeLocaleNarrow(std::string_view bytes) {
  if (LocaleIsUtf8OrAscii()) return DecodeUtf8(bytes);
  const std::string utf8 = IconvConvert("UTF-8", nl_langinfo(CODESET), bytes, 1, "\xEF\xBF\xBD");
  return DecodeUtf8(utf8);
}

}  // namespace quillmar
