// Reading the numbers and number lists that the user types into the request fields.
#include "core/request_number_list.h"

#include <limits>

namespace quillmar {
namespace {

// White space as the C library's isspace() sees it in the "C" locale.
bool IsScanSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

}  // namespace

std::optional<std::uint64_t> ScanUnsigned(std::u16string_view text, int base) {
  return ScanUnsigned(text, base, nullptr);
}

std::optional<std::uint64_t> ScanUnsigned(std::u16string_view text, int base, std::size_t* end) {
  std::size_t i = 0;
  while (i < text.size() && IsScanSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  if (base == 16 && i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
      i + 2 < text.size() && DigitValue(text[i + 2]) < 16) {
    i += 2;
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  bool any_digit = false;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i]);
    if (digit >= base) break;
    any_digit = true;
    if (value > (kMax - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) {
      overflow = true;
    } else {
      value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
  }
  if (!any_digit) return std::nullopt;
  if (end) *end = i;
  if (overflow) return kMax;
  return negative ? (~value + 1) : value;
}

std::uint32_t ParseNumber(std::u16string_view text) {
  const bool hexadecimal = text.size() >= 2 && text[0] == u'0' && text[1] == u'x';
  const auto value = ScanUnsigned(text, hexadecimal ? 16 : 10);
  return value ? static_cast<std::uint32_t>(*value) : 0;
}

namespace {

// The number ParseNumber reads from `part`, nothing when it reads no digit; `unread` becomes
// where the text goes on after it when anything but blanks follows.
std::optional<std::uint32_t> ParseWholeNumber(std::u16string_view part, const char16_t*& unread) {
  const bool hexadecimal = part.size() >= 2 && part[0] == u'0' && part[1] == u'x';
  std::size_t end = 0;
  const auto value = ScanUnsigned(part, hexadecimal ? 16 : 10, &end);
  if (!value) return std::nullopt;
  std::size_t after = end;
  while (after < part.size() && IsScanSpace(part[after])) ++after;
  if (after != part.size()) unread = part.data() + end;
  return static_cast<std::uint32_t>(*value);
}

// The number of a list's part, or nothing where the list ends: no digit, or a 0 where 0 is
// no number.
std::optional<std::uint32_t> ListNumber(std::u16string_view part, NumberListMode mode) {
  const bool hexadecimal = part.size() >= 2 && part[0] == u'0' && part[1] == u'x';
  const auto value = ScanUnsigned(part, hexadecimal ? 16 : 10);
  if (!value) return std::nullopt;
  const auto number = static_cast<std::uint32_t>(*value);
  if (number == 0 && mode != NumberListMode::kNumbersWithZero) return std::nullopt;
  return number;
}

std::u16string_view TrimmedFrom(std::u16string_view text, const char16_t* from) {
  std::size_t start = static_cast<std::size_t>(from - text.data());
  std::size_t end = text.size();
  while (start < end && IsScanSpace(text[start])) ++start;
  while (end > start && IsScanSpace(text[end - 1])) --end;
  return text.substr(start, end - start);
}

}  // namespace

FieldReading CheckNumberField(std::u16string_view text, NumberListMode mode) {
  FieldReading reading;
  bool any_number = false;
  std::u16string_view rest = text;
  std::u16string_view token;
  // The point where the reading stopped: the start of the token or part that gave no number,
  // or the end of the number that was followed by something else.
  const char16_t* stopped = nullptr;
  while (!stopped && TakeFieldToken(rest, u",;", token)) {
    if (TrimmedFrom(token, token.data()).empty()) continue;
    std::u16string_view part;
    if (!TakeFieldToken(token, u"-", part)) {
      stopped = token.data();
      break;
    }
    // The first number of the token and, after a "-", the last of its range.
    for (int end = 0; end < 2 && !stopped; ++end) {
      if (end == 1 && !TakeFieldToken(token, u"-", part)) break;
      const char16_t* unread = nullptr;
      const auto number = ParseWholeNumber(part, unread);
      if (!number || (*number == 0 && mode != NumberListMode::kNumbersWithZero)) {
        stopped = part.data();
        // A 0 that is all of its part; "0X10" reads as 0 too but holds no number as written.
        reading.stopped_at_zero = number && unread == nullptr;
      } else {
        any_number = true;
        stopped = unread;
      }
    }
    // A third part of a range ("1-2-3") is never read.
    if (!stopped && TakeFieldToken(token, u"-", part)) stopped = part.data();
  }
  if (!any_number && !stopped) {
    reading.kind = FieldReading::kEmpty;
    return reading;
  }
  if (!stopped) return reading;
  reading.kind = any_number ? FieldReading::kStopped : FieldReading::kNoNumber;
  reading.unread = TrimmedFrom(text, stopped);
  return reading;
}

bool TakeFieldToken(std::u16string_view& rest, std::u16string_view separators, std::u16string_view& token) {
  const auto is_separator = [&](char16_t c) { return separators.find(c) != std::u16string_view::npos; };
  std::size_t start = 0;
  while (start < rest.size() && is_separator(rest[start])) ++start;
  if (start >= rest.size()) {
    rest = {};
    token = {};
    return false;
  }
  std::size_t end = start;
  if (rest[start] == u'"') {
    end = start + 1;
    while (end < rest.size() && !(rest[end] == u'"' && rest[end - 1] != u'\\')) ++end;
    if (end < rest.size()) ++end;
  }
  // A separator inside brackets belongs to the token: the indexes of a tag's element ("Grid[1,2]").
  int depth = 0;
  while (end < rest.size() && (depth > 0 || !is_separator(rest[end]))) {
    if (rest[end] == u'[') ++depth;
    if (rest[end] == u']' && depth > 0) --depth;
    ++end;
  }
  token = rest.substr(start, end - start);
  if (token.size() >= 2 && token.front() == u'"' && token.back() == u'"') token = token.substr(1, token.size() - 2);
  rest = end < rest.size() ? rest.substr(end + 1) : std::u16string_view();
  return true;
}

bool ParseNumberList(std::u16string_view text, NumberListMode mode, std::vector<std::uint32_t>& list,
                     std::size_t max_count) {
  std::u16string_view rest = text;
  std::u16string_view token;
  while (TakeFieldToken(rest, u",;", token)) {
    if (list.size() >= max_count) return false;
    if (mode == NumberListMode::kCountOnly) {
      list.push_back(1);
      continue;
    }
    std::u16string_view part;
    if (!TakeFieldToken(token, u"-", part)) return true;
    const auto first_number = ListNumber(part, mode);
    if (!first_number) return true;
    const std::uint32_t first = *first_number;
    std::uint32_t last = first;
    if (TakeFieldToken(token, u"-", part)) {
      const auto last_number = ListNumber(part, mode);
      if (!last_number) return true;
      last = *last_number;
    }
    // Step towards the end value one by one, both ends included.
    for (std::uint32_t value = first;; value = value < last ? value + 1 : value - 1) {
      if (list.size() >= max_count) return false;
      list.push_back(value);
      if (value == last) break;
    }
  }
  return true;
}

}  // namespace quillmar
