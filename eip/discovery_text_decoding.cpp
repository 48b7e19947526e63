// UTF-8 decoding with a Latin-1 reading of every byte that is not part of a valid sequence.
#include "eip/discovery_text_decoding.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/text_encoding.h"

namespace quillmar {

WideString DecodeDiscoveryText(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    Utf8Sequence sequence = Utf8SequenceAt(bytes, at);
    if (sequence.length == 0) sequence = {static_cast<std::uint8_t>(bytes[at]), 1};  // Latin-1
    AppendUtf16(text, sequence.code);
    at += sequence.length;
  }
  return WideString(text);
}

}  // namespace quillmar
