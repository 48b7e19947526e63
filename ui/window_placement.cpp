// Formatting and parsing of the window placement text.
#include "ui/window_placement.h"

#include <cstdint>
#include <optional>

namespace quillmar::ui {

namespace {

// Reads one number the way scanf's %d (decimal only) or %i (base from the prefix) does,
// after optional white space; advances `pos` past it.
std::optional<int> ReadNumber(std::u16string_view text, std::size_t& pos, bool base_from_prefix) {
  while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+')) {
    negative = text[pos] == u'-';
    ++pos;
  }
  int base = 10;
  // The leading zero is left in place for octal and counts as a digit, so a lone "0" reads as 0.
  // "0x1F" gives 31, while "0x" without digits fails.
  if (base_from_prefix && pos < text.size() && text[pos] == u'0') {
    if (pos + 1 < text.size() && (text[pos + 1] == u'x' || text[pos + 1] == u'X')) {
      base = 16;
      pos += 2;
    } else {
      base = 8;
    }
  }
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (; pos < text.size(); ++pos, ++digits) {
    char16_t c = text[pos];
    int digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else break;
    // A digit too large for the base ends the number: "08" as an edge reads 0 and leaves the 8 for
    // the caller.
    if (digit >= base) break;
    value = value * base + digit;
    // One more than INT32_MAX passes here so that "-2147483648" can be read; the check after the
    // sign refuses it when positive. Stopping this early also keeps the 64-bit value from
    // overflowing.
    if (value > INT32_MAX + std::int64_t{1}) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

WideString FormatPlacement(const WindowPlacement& p) {
  WideString text;
  text.Format(u"%d,%i,%i,%i,%i", p.show, p.left, p.top, p.right, p.bottom);
  return text;
}

bool ParsePlacement(std::u16string_view text, WindowPlacement* placement) {
  int values[5];
  std::size_t pos = 0;
  for (int i = 0; i < 5; ++i) {
    if (i > 0) {
      // The comma must follow the number directly, whereas blanks after it are skipped: "1, 10"
      // passes and "1 ,10" fails.
      if (pos >= text.size() || text[pos] != u',') return false;
      ++pos;
    }
    auto number = ReadNumber(text, pos, i > 0);
    if (!number) return false;
    values[i] = *number;
  }
  // The target is written only once all five numbers are read, and a null target makes this a pure
  // check.
  if (placement) *placement = WindowPlacement{values[0], values[1], values[2], values[3], values[4]};
  return true;
}

}  // namespace quillmar::ui
