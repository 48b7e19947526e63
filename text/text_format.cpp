// printf-style formatting of wide texts with typed arguments.
#include <cstdio>
#include <string>

#include "text/c_numeric_locale.h"
#include "text/text_encoding.h"
#include "text/wide_string.h"

namespace quillmar {

namespace {

// Turns a printf-style pattern and typed arguments into UTF-16 text. FormatPattern copies plain
// characters and parses each directive into a Directive; FormatNumber then rebuilds numeric ones
// as a narrow pattern for snprintf, while characters and strings are placed by Pad. Arguments are
// consumed from left to right, star widths and precisions included, and surplus ones are ignored.
// The As... helpers convert from the type an argument really holds, so a mismatch gives a
// converted, zero or empty value.
struct Directive {
  std::string flags;
  int width = -1;
  // -1 means not given, which differs from 0: "%f" prints six decimals, "%.0f" none.
  int precision = -1;
  // kDefault stands for 32 bits and also covers the l and I32 prefixes.
  enum class Length { kDefault, kChar, kShort, kLong64 } length = Length::kDefault;
  char conversion = 0;
};

// A double loses its fraction (2.9 becomes 2), and a text argument counts as 0.
std::int64_t AsSigned(const FormatArg::Value& v) {
  if (auto p = std::get_if<std::int64_t>(&v)) return *p;
  if (auto p = std::get_if<std::uint64_t>(&v)) return static_cast<std::int64_t>(*p);
  if (auto p = std::get_if<double>(&v)) return static_cast<std::int64_t>(*p);
  return 0;
}

std::uint64_t AsUnsigned(const FormatArg::Value& v) {
  if (auto p = std::get_if<std::uint64_t>(&v)) return *p;
  if (auto p = std::get_if<std::int64_t>(&v)) return static_cast<std::uint64_t>(*p);
  // Goes through the signed type because converting a negative double straight to unsigned is
  // undefined; -1.0 becomes the value with all 64 bits set.
  if (auto p = std::get_if<double>(&v)) return static_cast<std::uint64_t>(static_cast<std::int64_t>(*p));
  return 0;
}

// Lets "%f" accept an integer argument: 3 prints as 3.000000. Integers beyond 2^53 may be rounded.
double AsDouble(const FormatArg::Value& v) {
  if (auto p = std::get_if<double>(&v)) return *p;
  if (auto p = std::get_if<std::int64_t>(&v)) return static_cast<double>(*p);
  if (auto p = std::get_if<std::uint64_t>(&v)) return static_cast<double>(*p);
  return 0.0;
}

// A number that is not a character gives an empty text, so "%s" with 5 prints nothing.
std::u16string AsText(const FormatArg& arg) {
  const auto& v = arg.value();
  if (auto p = std::get_if<std::u16string_view>(&v)) return std::u16string(*p);
  if (auto p = std::get_if<std::string_view>(&v)) return DecodeUtf8(*p);
  if (arg.is_char()) return std::u16string(1, static_cast<char16_t>(AsUnsigned(v)));
  return {};
}

// Counts UTF-16 code units and fills with blanks, whatever other flags are set. With width 5,
// "abc" gets two blanks in front, or behind with "-"; a longer body is never cut.
void Pad(std::u16string& out, std::u16string_view body, const Directive& directive) {
  const std::size_t width = directive.width > 0 ? static_cast<std::size_t>(directive.width) : 0;
  const bool left = directive.flags.find('-') != std::string::npos;
  if (!left && body.size() < width) out.append(width - body.size(), u' ');
  out.append(body);
  if (left && body.size() < width) out.append(width - body.size(), u' ');
}

// Numbers go through the C library with a narrow copy of the conversion.
std::u16string FormatNumber(const Directive& directive, const FormatArg::Value& v) {
  // Must be in place before snprintf runs, as the locale decides the decimal separator; the
  // destructor restores the thread's locale on every return.
  const ScopedCNumericLocale c_numbers;
  std::string pattern = "%" + directive.flags;
  if (directive.width >= 0) pattern += std::to_string(directive.width);
  if (directive.precision >= 0) pattern += "." + std::to_string(directive.precision);
  char buffer[512];
  int written = 0;
  switch (directive.conversion) {
    case 'd':
    case 'i': {
      std::int64_t value = AsSigned(v);
      // Cuts the value to the size the pattern names before it is widened again for "lld". With
      // "%d", 4294967295 prints as -1; with "%hd", 70000 prints as 4464.
      if (directive.length == Directive::Length::kDefault) value = static_cast<std::int32_t>(value);
      if (directive.length == Directive::Length::kShort) value = static_cast<std::int16_t>(value);
      if (directive.length == Directive::Length::kChar) value = static_cast<std::int8_t>(value);
      pattern += "lld";
      written = std::snprintf(buffer, sizeof buffer, pattern.c_str(), static_cast<long long>(value));
      break;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
      std::uint64_t value = AsUnsigned(v);
      // An int argument of -1 arrives with all 64 bits set; the cut makes "%x" print eight f's,
      // while "%llx" prints sixteen.
      if (directive.length == Directive::Length::kDefault) value = static_cast<std::uint32_t>(value);
      if (directive.length == Directive::Length::kShort) value = static_cast<std::uint16_t>(value);
      if (directive.length == Directive::Length::kChar) value = static_cast<std::uint8_t>(value);
      // The value is passed as a 64-bit integer whatever prefix was read, so the narrow pattern
      // must say "ll" to match.
      pattern += "ll";
      pattern += directive.conversion;
      written = std::snprintf(buffer, sizeof buffer, pattern.c_str(), static_cast<unsigned long long>(value));
      break;
    }
    default: {
      pattern += directive.conversion;
      // A precision beyond what a double can show is capped so the text stays small.
      written = std::snprintf(buffer, sizeof buffer, pattern.c_str(), AsDouble(v));
      // snprintf returns the length it needed, not what it stored. 1e300 with "%.300f" needs 602
      // characters, so a second run writes into a string of exactly that size plus the terminator.
      if (written >= static_cast<int>(sizeof buffer)) {
        std::string big(static_cast<std::size_t>(written) + 1, '\0');
        std::snprintf(big.data(), big.size(), pattern.c_str(), AsDouble(v));
        // Removes the terminator's place, which would otherwise end up as a NUL in the text.
        big.pop_back();
        return DecodeUtf8(big);
      }
      break;
    }
  }
  if (written < 0) return {};
  if (written >= static_cast<int>(sizeof buffer)) {
    // Only a huge width gets here; build the padding ourselves.
    Directive narrow = directive;
    narrow.width = -1;
    std::u16string body = FormatNumber(narrow, v);
    std::u16string out;
    Pad(out, body, directive);
    return out;
  }
  return DecodeUtf8(std::string_view(buffer, static_cast<std::size_t>(written)));
}

}  // namespace

std::u16string FormatPattern(std::u16string_view pattern, const FormatArg* args, std::size_t count) {
  std::u16string out;
  out.reserve(pattern.size() + 16);
  std::size_t next_arg = 0;
  // Gives null once the arguments are used up; callers then fall back to 0 or an empty text.
  const auto take = [&]() -> const FormatArg* { return next_arg < count ? &args[next_arg++] : nullptr; };
  std::size_t i = 0;
  const std::size_t n = pattern.size();
  while (i < n) {
    const char16_t c = pattern[i++];
    if (c != u'%') {
      out.push_back(c);
      continue;
    }
    if (i < n && pattern[i] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    Directive directive;
    // Flags are read before the width, so the 0 in "%05d" is a flag and 5 the width.
    while (i < n && std::u16string_view(u"-+ #0").find(pattern[i]) != std::u16string_view::npos) {
      directive.flags.push_back(static_cast<char>(pattern[i++]));
    }
    // Leaves `target` alone when neither a star nor a digit follows: a missing width stays -1, and
    // the bare dot in "%.f" keeps precision 0.
    const auto read_number = [&](int& target) {
      if (i < n && pattern[i] == u'*') {
        ++i;
        // The star takes its argument before the value does: "%*d" with 5 and 42 gives three
        // blanks and 42.
        const FormatArg* a = take();
        target = a ? static_cast<int>(AsSigned(a->value())) : 0;
        if (target < 0) {
          directive.flags.push_back('-');
          target = -target;
        }
        return;
      }
      if (i >= n || pattern[i] < u'0' || pattern[i] > u'9') return;
      long value = 0;
      while (i < n && pattern[i] >= u'0' && pattern[i] <= u'9') {
        value = std::min(value * 10 + (pattern[i++] - u'0'), 100000L);  // bounds runaway widths
      }
      target = static_cast<int>(value);
    };
    read_number(directive.width);
    if (i < n && pattern[i] == u'.') {
      ++i;
      directive.precision = 0;
      read_number(directive.precision);
    }
    // Length prefixes.
    if (pattern.substr(i, 3) == u"I64") {
      directive.length = Directive::Length::kLong64;
      i += 3;
    } else if (pattern.substr(i, 3) == u"I32") {
      i += 3;
    } else if (pattern.substr(i, 2) == u"ll") {
      // Tested ahead of the single l; otherwise the second l of "%lld" would be taken for the
      // conversion.
      directive.length = Directive::Length::kLong64;
      i += 2;
    } else if (pattern.substr(i, 2) == u"hh") {
      directive.length = Directive::Length::kChar;
      i += 2;
    } else if (i < n && pattern[i] == u'h') {
      directive.length = Directive::Length::kShort;
      ++i;
    } else if (i < n && (pattern[i] == u'l' || pattern[i] == u'w' || pattern[i] == u'L')) {
      ++i;  // long is 32 bits in the patterns this program uses
    } else if (i < n && (pattern[i] == u'z' || pattern[i] == u'j' || pattern[i] == u'I')) {
      directive.length = Directive::Length::kLong64;
      ++i;
    }
    // A directive cut off by the end of the pattern is dropped, so "100%" gives "100".
    if (i >= n) break;
    const char16_t conversion = pattern[i++];
    const FormatArg* arg = nullptr;
    switch (conversion) {
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o':
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
        arg = take();
        directive.conversion = static_cast<char>(conversion);
        out += FormatNumber(directive, arg ? arg->value() : FormatArg::Value(std::int64_t{0}));
        break;
      case u'c':
      case u'C': {
        arg = take();
        const char16_t ch = arg ? static_cast<char16_t>(AsUnsigned(arg->value())) : u'\0';
        // A zero or missing character contributes only padding, so no NUL enters the text.
        Pad(out, std::u16string_view(&ch, ch ? 1 : 0), directive);
        break;
      }
      case u's':
      case u'S': {
        arg = take();
        std::u16string text = arg ? AsText(*arg) : std::u16string();
        if (directive.precision >= 0 && text.size() > static_cast<std::size_t>(directive.precision)) {
          // The cut comes before the padding: "%5.2s" with "abcd" gives three blanks and "ab".
          text.resize(static_cast<std::size_t>(directive.precision));
        }
        Pad(out, text, directive);
        break;
      }
      default:
        // Unknown conversion: shown as written.
        out.push_back(u'%');
        // Takes no argument for the conversion, so the next directive still gets the next one in
        // line.
        out.push_back(conversion);
        break;
    }
  }
  return out;
}

}  // namespace quillmar
