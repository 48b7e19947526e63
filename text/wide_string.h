// The text type of the program: a growable UTF-16 string whose operations report
// failure as 0 and leave the string empty instead of throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace quillmar {

class WideString;

// One argument of a printf-style pattern. Arguments are typed, so a pattern that
// does not match its arguments produces odd text, never a crash.
class FormatArg {
 public:
  FormatArg(char16_t c) : value_(static_cast<std::uint64_t>(c)), is_char_(true) {}
  FormatArg(char c) : value_(static_cast<std::int64_t>(c)), is_char_(true) {}
  FormatArg(bool b) : value_(static_cast<std::int64_t>(b)) {}
  FormatArg(int v) : value_(static_cast<std::int64_t>(v)) {}
  FormatArg(long v) : value_(static_cast<std::int64_t>(v)) {}
  FormatArg(long long v) : value_(static_cast<std::int64_t>(v)) {}
  FormatArg(short v) : value_(static_cast<std::int64_t>(v)) {}
  FormatArg(signed char v) : value_(static_cast<std::int64_t>(v)) {}
  FormatArg(unsigned char v) : value_(static_cast<std::uint64_t>(v)) {}
  FormatArg(unsigned short v) : value_(static_cast<std::uint64_t>(v)) {}
  FormatArg(unsigned int v) : value_(static_cast<std::uint64_t>(v)) {}
  FormatArg(unsigned long v) : value_(static_cast<std::uint64_t>(v)) {}
  FormatArg(unsigned long long v) : value_(static_cast<std::uint64_t>(v)) {}
  FormatArg(double v) : value_(v) {}
  FormatArg(float v) : value_(static_cast<double>(v)) {}
  FormatArg(const char16_t* s) : value_(std::u16string_view(s ? s : u"(null)")) {}
  FormatArg(std::u16string_view s) : value_(s) {}
  FormatArg(const std::u16string& s) : value_(std::u16string_view(s)) {}
  FormatArg(const WideString& s);
  // Narrow texts are taken as UTF-8.
  FormatArg(const char* s) : value_(std::string_view(s ? s : "(null)")) {}
  FormatArg(std::string_view s) : value_(s) {}
  FormatArg(const std::string& s) : value_(std::string_view(s)) {}

  using Value = std::variant<std::int64_t, std::uint64_t, double, std::u16string_view, std::string_view>;
  const Value& value() const { return value_; }
  bool is_char() const { return is_char_; }

 private:
  Value value_;
  bool is_char_ = false;
};

// Formats a printf-style pattern: flags "-+ #0", width and precision (also "*"),
// the length prefixes h, l, ll, I64, I32, z, and the conversions d i u x X o c s S f F e E g G %.
std::u16string FormatPattern(std::u16string_view pattern, const FormatArg* args, std::size_t count);

class WideString {
 public:
  static constexpr std::size_t kInitialCapacity = 260;
  static constexpr std::size_t kFormatCap = 0x2FFFFF;

  WideString() = default;
  WideString(std::u16string_view text) { Assign(text); }
  WideString(const char16_t* text) { Assign(text ? std::u16string_view(text) : std::u16string_view()); }
  WideString(const WideString&) = default;
  WideString(WideString&&) noexcept = default;
  WideString& operator=(const WideString&) = default;
  WideString& operator=(WideString&&) noexcept = default;
  WideString& operator=(std::u16string_view text) {
    Assign(text);
    return *this;
  }
  WideString& operator=(const char16_t* text) {
    Assign(text ? std::u16string_view(text) : std::u16string_view());
    return *this;
  }

  // Texts made from UTF-8 bytes (for literals and data that is known to be UTF-8).
  static WideString FromUtf8Text(std::string_view utf8);

  // --- accessors ---
  const char16_t* c_str() const { return text_.c_str(); }
  std::u16string_view view() const { return text_; }
  const std::u16string& str() const { return text_; }
  operator std::u16string_view() const { return text_; }
  std::size_t TextLength() const { return text_.size(); }
  // Length in code units with the terminator, as the string's own bookkeeping counts it.
  std::size_t Length() const { return text_.size() + 1; }
  std::size_t Capacity() const { return capacity_; }
  bool IsEmpty() const { return text_.empty(); }
  char16_t operator[](std::size_t index) const { return index < text_.size() ? text_[index] : u'\0'; }
  bool operator==(const WideString& other) const { return text_ == other.text_; }
  bool operator==(std::u16string_view other) const { return text_ == other; }
  bool operator==(const char16_t* other) const { return other != nullptr && text_ == other; }
  bool operator<(const WideString& other) const { return text_ < other.text_; }

  // --- building ---
  void Clear();
  int Assign(std::u16string_view text);
  int Append(std::u16string_view text);
  int AppendChar(char16_t c);
  int Insert(std::size_t position, std::u16string_view text);
  void Delete(std::size_t position, std::size_t count);
  // printf-style formatting into the string: 1, or 0 (string empty) when the
  // result does not fit within the cap of 0x2FFFFF code units.
  template <typename... Args>
  int Format(std::u16string_view pattern, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
      return FormatWith(pattern, nullptr, 0);
    } else {
      const FormatArg list[] = {FormatArg(args)...};
      return FormatWith(pattern, list, sizeof...(Args));
    }
  }
  int FormatWith(std::u16string_view pattern, const FormatArg* args, std::size_t count);

  int EnsureTrailing(char16_t c);
  int DropTrailing(char16_t c);
  void TrimStart();
  void TrimEnd();
  // Replaces every occurrence (compared without regard to case); the search starts
  // again at the beginning after each replacement, so `with` must not contain `what`.
  int Replace(std::u16string_view what, std::u16string_view with);

  // --- comparing and searching (without regard to case) ---
  int CompareNatural(std::u16string_view other) const;
  long Find(std::u16string_view what) const { return FindFrom(what, 0); }
  long FindFrom(std::u16string_view what, std::size_t start) const;
  long FindChar(char16_t c) const;

  // --- splitting ---
  // Takes the next token and the one separator after it off the front of the string.
  int NextToken(WideString& token, std::u16string_view separators, bool keep_leading = false,
                bool keep_quotes = false);
  int FirstLine(WideString& line);
  int NextLine(WideString& line);

  // --- conversions ---
  // The text as UTF-8, one code unit per byte into `target`.
  int ToUtf8(WideString& target) const;
  // Decodes this string's low bytes as UTF-8 into `target`.
  int FromUtf8(WideString& target) const;
  // Each code unit's low byte; cached until the next narrow conversion.
  const char* ToNarrowTruncating();
  // The locale's narrow encoding (UTF-8 on a normal Linux system); cached likewise.
  const char* ToNarrow();
  // The text as UTF-8 bytes (no caching).
  std::string ToUtf8Bytes() const;
  // Decodes bytes in the locale's narrow encoding (invalid sequences become U+FFFD).
  int FromNarrow(std::string_view bytes);
  // Each byte becomes the code unit of the same value, no decoding.
  int FromBytes(const void* bytes, std::size_t count);

 private:
  int Grow(std::size_t needed_text_length, std::size_t extra);

  std::u16string text_;
  std::size_t capacity_ = kInitialCapacity;
  std::size_t line_cursor_ = 0;
  std::string narrow_cache_;
};

inline FormatArg::FormatArg(const WideString& s) : value_(s.view()) {}

// --- free functions on texts ---
std::u16string_view FileNamePart(std::u16string_view path);
// Cuts at the last "." if it stands among the last n + 1 characters.
void CutExtension(std::u16string& text, std::size_t n);
std::u16string_view ExtensionOf(std::u16string_view text);
// Cuts at the last separator (keeping a drive root); 0 when nothing would remain.
int CutLastComponent(std::u16string& path);
void StripQuotes(std::u16string& text);
// Index after the first blank outside double quotation marks (or the end).
std::size_t SkipFirstToken(std::u16string_view command_line);
void CutTrailingBlanks(std::u16string& text);
void LineBreaksToBlanks(std::u16string& text);
// Case folding and white space used by the comparisons and trimming.
char16_t FoldCase(char16_t c);
bool IsWhiteSpace(char16_t c);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace quillmar
