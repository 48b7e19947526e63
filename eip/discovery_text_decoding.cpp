// UTF-8 decoding with a Latin-1 reading of every byte that is not part of a valid sequence.
#include "eip/discovery_text_decoding.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillmar {

namespace {

// The code point of the valid UTF-8 sequence at `at` and its length, or length 0 when the
// bytes there are no valid sequence (stray continuation, overlong form, surrogate, past
// U+10FFFF or cut off by the end).
struct Sequence {
  std::uint32_t code = 0;
  std::size_t length = 0;
};

Sequence Utf8SequenceAt(std::string_view bytes, std::size_t at) {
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
  std::uint32_t code = lead & (0x7Fu >> length);
  if (at + length > bytes.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(at + k) & 0x3Fu);
  }
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

}  // namespace

WideString DecodeDiscoveryText(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    Sequence sequence = Utf8SequenceAt(bytes, at);
    if (sequence.length == 0) sequence = {static_cast<std::uint8_t>(bytes[at]), 1};  // Latin-1
    if (sequence.code >= 0x10000) {
      const std::uint32_t offset = sequence.code - 0x10000;
      text.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    } else {
      text.push_back(static_cast<char16_t>(sequence.code));
    }
    at += sequence.length;
  }
  return WideString(text);
}

}  // namespace quillmar
