// Size text parsing and the default comparison of two cell texts for column sorting.
#include "ui/list_view_sort.h"

#include <cstdint>
#include <string>

#include "text/wide_string.h"

namespace quillmar::ui {

namespace {

bool Contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}

// The unit factor of a size text, 0 when it names no unit. Longer units are tried first so
// that " kByte" is not mistaken for a plain " Byte".
double SizeFactor(std::u16string_view text) {
  struct Unit {
    std::u16string_view long_name;
    std::u16string_view short_name;
    double factor;
  };
  static const Unit kUnits[] = {
      {u" PByte", u" PB", 1125899906842624.0},  // 2^50
      {u" TByte", u" TB", 1099511627776.0},     // 2^40
      {u" GByte", u" GB", 1073741824.0},        // 2^30
      {u" MByte", u" MB", 1048576.0},           // 2^20
      {u" kByte", u" kB", 1024.0},
  };
  for (const Unit& unit : kUnits) {
    if (Contains(text, unit.long_name) || Contains(text, unit.short_name)) return unit.factor;
  }
  return Contains(text, u" Byte") ? 1.0 : 0.0;
}

// The leading decimal number of a text (blanks and a sign may precede it); 0 when there is none.
double LeadingNumber(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  double value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i] - u'0');
  return negative ? -value : value;
}

std::u16string WithoutSeparators(std::u16string_view text, std::u16string_view thousands_separator) {
  std::u16string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (!thousands_separator.empty() && text.substr(i, thousands_separator.size()) == thousands_separator) {
      i += thousands_separator.size();
    } else if (text[i] == u':') {
      ++i;
    } else {
      result.push_back(text[i++]);
    }
  }
  return result;
}

}  // namespace

bool ParseSizeText(std::u16string_view text, double* bytes) {
  const double factor = SizeFactor(text);
  if (factor == 0) return false;
  if (bytes) *bytes = LeadingNumber(text) * factor;
  return true;
}

int CompareCellTexts(std::u16string_view a, std::u16string_view b, std::u16string_view thousands_separator) {
  double size_a = 0;
  double size_b = 0;
  if (ParseSizeText(a, &size_a) && ParseSizeText(b, &size_b)) {
    return size_a < size_b ? -1 : (size_a > size_b ? 1 : 0);
  }
  const WideString left(WithoutSeparators(a, thousands_separator));
  return left.CompareNatural(WithoutSeparators(b, thousands_separator));
}

}  // namespace quillmar::ui
