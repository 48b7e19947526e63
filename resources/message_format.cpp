// Filling numbered placeholders of string-table texts.
#include "resources/message_format.h"

namespace quillmar {

std::u16string FormatMessageText(std::u16string_view pattern, const FormatArg* args, std::size_t count) {
  std::u16string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char16_t c = pattern[i++];
    if (c != u'%' || i >= pattern.size()) {
      if (c != u'%') out.push_back(c);
      continue;
    }
    const char16_t next = pattern[i];
    if (next >= u'1' && next <= u'9') {
      unsigned number = 0;
      while (i < pattern.size() && pattern[i] >= u'0' && pattern[i] <= u'9' && number < 100) {
        number = number * 10 + (pattern[i++] - u'0');
      }
      std::u16string conversion = u"%s";
      if (i < pattern.size() && pattern[i] == u'!') {
        const std::size_t close = pattern.find(u'!', i + 1);
        if (close != std::u16string_view::npos) {
          conversion = u"%" + std::u16string(pattern.substr(i + 1, close - i - 1));
          i = close + 1;
        }
      }
      // A placeholder without its argument stays empty rather than reading past the list.
      if (number >= 1 && number <= count) out += FormatPattern(conversion, &args[number - 1], 1);
      continue;
    }
    ++i;
    switch (next) {
      case u'0': return out;  // ends the message
      case u'n': out += u"\r\n"; break;
      case u't': out.push_back(u'\t'); break;
      case u'r': out.push_back(u'\r'); break;
      case u'b': out.push_back(u' '); break;
      default: out.push_back(next); break;  // "%%", "%.", "%!", "% "
    }
  }
  return out;
}

}  // namespace quillmar
