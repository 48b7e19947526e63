// Quoting and formula-proofing of CSV fields.
#include "core/csv_field.h"

#include <charconv>

#include "text/text_encoding.h"

namespace quillmar {

namespace {

bool IsNumber(std::u16string_view item) {
  if (item.empty() || item.size() > 64) return false;
  std::string narrow;
  for (const char16_t c : item) {
    if (c > 0x7F) return false;
    narrow += static_cast<char>(c);
  }
  double value = 0;
  const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  return error == std::errc() && end == narrow.data() + narrow.size();
}

// One number, or numbers separated by ", " as a tag array's cell shows them.
bool IsNumberList(std::u16string_view text) {
  for (;;) {
    const std::size_t comma = text.find(u", ");
    if (!IsNumber(text.substr(0, comma))) return false;
    if (comma == std::u16string_view::npos) return true;
    text.remove_prefix(comma + 2);
  }
}

bool StartsFormula(std::u16string_view text) {
  if (text.empty()) return false;
  switch (text.front()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
      return true;
    default:
      return false;
  }
}

bool NeedsQuotes(std::u16string_view text) {
  return text.find_first_of(u";\"\r\n") != std::u16string_view::npos;
}

}  // namespace

std::u16string CsvField(std::u16string_view text) {
  const bool inert = StartsFormula(text) && !IsNumberList(text);
  if (!inert && !NeedsQuotes(text)) return std::u16string(text);
  std::u16string field = u"\"";
  if (inert) field += u'\'';
  for (const char16_t c : text) {
    if (c == u'"') field += u'"';
    field += c;
  }
  return field + u'"';
}

std::string CsvFieldUtf8(std::string_view text) {
  return EncodeUtf8(CsvField(DecodeUtf8(text)));
}

}  // namespace quillmar
