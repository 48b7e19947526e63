// The wide string's operations: growth, formatting, searching, splitting and conversions.
#include "text/wide_string.h"

#include <QChar>

#include <algorithm>
#include <cstdio>
#include <new>

#include "text/text_encoding.h"

namespace quillmar {

// Implements the growable UTF-16 string and a set of helpers for paths, quotes and command lines.
// Operations that lengthen the text mostly go through Grow, which reserves memory and keeps
// capacity_, a count of its own that is separate from the real allocation. FirstLine and NextLine
// share line_cursor_, an index into the text; replacing the text or taking a token resets it, but
// appending, inserting, deleting and trimming do not, so a line walk must be restarted after
// changes in front of the cursor. Searches and comparisons fold case one code unit at a time.
char16_t FoldCase(char16_t c) { return QChar::toCaseFolded(c); }

bool IsWhiteSpace(char16_t c) { return QChar::isSpace(c); }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  // Folding maps one unit to one unit, so texts of different lengths cannot match; "ß" does not
  // equal "ss".
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

WideString WideString::FromUtf8Text(std::string_view utf8) {
  WideString result;
  result.Assign(DecodeUtf8(utf8));
  return result;
}

// Leaves capacity_ as it was.
void WideString::Clear() {
  text_.clear();
  line_cursor_ = 0;
}

// Makes room for a text of the given length, growing the bookkeeping capacity by the
// needed size plus `extra` code units. Allocation failure empties the string.
int WideString::Grow(std::size_t needed_text_length, std::size_t extra) {
  try {
    // The + 1 is for the terminator. From the initial 260, a text of 300 units needs 301 and sets
    // the capacity to 321.
    if (needed_text_length + 1 > capacity_) capacity_ = needed_text_length + 1 + extra;
    text_.reserve(needed_text_length);
    return 1;
  } catch (const std::bad_alloc&) {
    text_ = std::u16string();
    capacity_ = kInitialCapacity;
    return 0;
  } catch (const std::length_error&) {
    text_ = std::u16string();
    capacity_ = kInitialCapacity;
    return 0;
  }
}

int WideString::Assign(std::u16string_view text) {
  line_cursor_ = 0;
  if (!Grow(text.size(), 20)) return 0;
  text_.assign(text);
  return 1;
}

// `text` must not point into this string, since Grow may move the buffer before the copy.
int WideString::Append(std::u16string_view text) {
  if (!Grow(text_.size() + text.size(), 20)) return 0;
  text_.append(text);
  return 1;
}

// With 259 units in the initial capacity of 260, one more needs 261 and raises the capacity to
// 281.
int WideString::AppendChar(char16_t c) {
  if (!Grow(text_.size() + 1, 20)) return 0;  // needed size 1 plus 20: 21 more than before
  text_.push_back(c);
  return 1;
}

int WideString::Insert(std::size_t position, std::u16string_view text) {
  if (!Grow(text_.size() + text.size(), 20)) return 0;
  // A position past the end appends; without the limit, insert would throw.
  text_.insert(std::min(position, text_.size()), text);
  return 1;
}

void WideString::Delete(std::size_t position, std::size_t count) {
  // erase throws for a position past the end, so such a call is turned into a no-op.
  if (position >= text_.size()) return;
  text_.erase(position, std::min(count, text_.size() - position));
}

int WideString::FormatWith(std::u16string_view pattern, const FormatArg* args, std::size_t count) {
  line_cursor_ = 0;
  std::u16string result;
  try {
    // Built apart from text_ because the arguments may be views of this very string, as in
    // s.Format(u"%s!", s); the text is replaced only at the end.
    result = FormatPattern(pattern, args, count);
  } catch (const std::exception&) {
    text_ = std::u16string();
    capacity_ = kInitialCapacity;
    return 0;
  }
  // The capacity grows in steps of 260 code units up to 10240, then by 10240, until
  // the text fits; a capacity beyond the cap ends the attempt with an empty string.
  std::size_t capacity = capacity_;
  // A result of 600 units needs 601, so a capacity of 260 goes to 520 and then 780.
  while (result.size() + 1 > capacity) {
    // Tested before each step, so the last step may land above the cap and still be accepted.
    if (capacity > kFormatCap) {
      text_ = std::u16string();
      capacity_ = kInitialCapacity;
      return 0;
    }
    capacity += capacity <= 10240 ? 260 : 10240;
  }
  capacity_ = capacity;
  text_ = std::move(result);
  return 1;
}

// Compares exactly, without case folding. An empty string also gets the character, so an empty
// path would become a lone separator.
int WideString::EnsureTrailing(char16_t c) {
  if (!text_.empty() && text_.back() == c) return 1;
  return AppendChar(c);
}

// Removes one character at most: "a//" becomes "a/". The result tells whether anything was
// removed.
int WideString::DropTrailing(char16_t c) {
  if (text_.empty() || text_.back() != c) return 0;
  text_.pop_back();
  return 1;
}

void WideString::TrimStart() {
  std::size_t first = 0;
  while (first < text_.size() && IsWhiteSpace(text_[first])) ++first;
  text_.erase(0, first);
}

void WideString::TrimEnd() {
  while (!text_.empty() && IsWhiteSpace(text_.back())) text_.pop_back();
}

long WideString::FindFrom(std::u16string_view what, std::size_t start) const {
  // `start` is checked first so that the subtraction cannot wrap. An empty search text is never
  // found, and the index returned counts from the front of the text, not from `start`.
  if (what.empty() || start > text_.size() || what.size() > text_.size() - start) return -1;
  for (std::size_t i = start; i + what.size() <= text_.size(); ++i) {
    if (EqualsNoCase(std::u16string_view(text_).substr(i, what.size()), what)) return static_cast<long>(i);
  }
  return -1;
}

long WideString::FindChar(char16_t c) const {
  const char16_t folded = FoldCase(c);
  for (std::size_t i = 0; i < text_.size(); ++i) {
    if (FoldCase(text_[i]) == folded) return static_cast<long>(i);
  }
  return -1;
}

int WideString::Replace(std::u16string_view what, std::u16string_view with) {
  if (what.empty()) return 0;
  // Restarting at the beginning would never end when the replacement contains the
  // searched text; such a replacement is done in one pass from left to right.
  const bool restart = WideString(with).Find(what) < 0;
  std::size_t from = 0;
  for (long at = FindFrom(what, 0); at >= 0; at = FindFrom(what, from)) {
    text_.replace(static_cast<std::size_t>(at), what.size(), with);
    // Starting over catches matches formed by a replacement: removing "ab" from "aabb" leaves
    // "ab", which is then removed too. In the one-pass case the search resumes behind the inserted
    // text, so "a" to "aa" turns "a-a" into "aa-aa".
    from = restart ? 0 : static_cast<std::size_t>(at) + with.size();
  }
  // text_.replace does not go through Grow, so the capacity count is brought up to date here.
  if (text_.size() + 1 > capacity_) capacity_ = text_.size() + 1 + 20;
  // Also 1 when nothing was found; only an empty search text gives 0.
  return 1;
}

namespace {

// ASCII digits only; digits of other scripts compare as ordinary characters.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// Natural order: runs of digits compare by their numeric value, everything else
// character by character without regard to case.
int WideString::CompareNatural(std::u16string_view other) const {
  std::u16string_view a = text_;
  std::u16string_view b = other;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t ia = i;
      std::size_t jb = j;
      while (ia < a.size() && a[ia] == u'0') ++ia;
      while (jb < b.size() && b[jb] == u'0') ++jb;
      // Leading zeros are already skipped, so "007" and "7" compare as equal: a result of 0 does
      // not mean identical texts.
      std::size_t ea = ia;
      std::size_t eb = jb;
      while (ea < a.size() && IsDigit(a[ea])) ++ea;
      while (eb < b.size() && IsDigit(b[eb])) ++eb;
      // Without leading zeros the longer run is the larger number, which puts "file2" before
      // "file10". Nothing is converted to an integer, so long runs cannot overflow.
      if (ea - ia != eb - jb) return ea - ia < eb - jb ? -1 : 1;
      for (std::size_t k = 0; k < ea - ia; ++k) {
        if (a[ia + k] != b[jb + k]) return a[ia + k] < b[jb + k] ? -1 : 1;
      }
      i = ea;
      j = eb;
      continue;
    }
    const char16_t ca = FoldCase(a[i]);
    const char16_t cb = FoldCase(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  // Everything compared so far was equal, so the text with something left over sorts last.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// Call it until it returns 0, which comes once nothing but skipped separators is left. `token`
// must be another string, as it is cleared first. By default "a,,b" split at commas gives "a" and
// "b"; with keep_leading an empty token comes between them.
int WideString::NextToken(WideString& token, std::u16string_view separators, bool keep_leading,
                          bool keep_quotes) {
  token.Clear();
  const auto is_separator = [&](char16_t c) { return separators.find(c) != std::u16string_view::npos; };
  std::size_t start = 0;
  if (!keep_leading) {
    while (start < text_.size() && is_separator(text_[start])) ++start;
  }
  if (start >= text_.size()) {
    text_.clear();
    return 0;
  }
  std::size_t end = start;
  if (text_[start] == u'"') {
    // Separators inside quotation marks do not end the token, and a mark after a backslash does
    // not close it. An unclosed mark takes in the rest of the text.
    end = start + 1;
    while (end < text_.size() && !(text_[end] == u'"' && text_[end - 1] != u'\\')) ++end;
    if (end < text_.size()) ++end;  // past the closing mark
  }
  while (end < text_.size() && !is_separator(text_[end])) ++end;

  // Characters right behind the closing mark belong to the token, so "a"x stays whole and keeps
  // its marks, as it does not end in one.
  std::u16string_view value = std::u16string_view(text_).substr(start, end - start);
  if (!keep_quotes && value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
    value = value.substr(1, value.size() - 2);
  }
  // `value` is a view into text_, so it must be copied before the erase below.
  if (!token.Assign(value)) return 0;
  // The + 1 removes the separator as well; the limit covers a token that reaches the end.
  text_.erase(0, std::min(text_.size(), end + 1));
  line_cursor_ = 0;
  return 1;
}

int WideString::FirstLine(WideString& line) {
  line_cursor_ = 0;
  return NextLine(line);
}

// Returns 1 with an empty `line` for an empty line and 0 only at the end or on failure. "a\r\n\nb"
// gives "a", an empty line and "b"; a final line break adds no further line.
int WideString::NextLine(WideString& line) {
  line.Clear();
  if (line_cursor_ >= text_.size()) return 0;
  const std::size_t lf = text_.find(u'\n', line_cursor_);
  if (lf == std::u16string::npos) {
    const std::u16string_view rest = std::u16string_view(text_).substr(line_cursor_);
    line_cursor_ = text_.size();
    if (rest.empty()) return 0;
    return line.Assign(rest);
  }
  std::size_t end = lf;
  // The first test keeps the look back within this line, as when the text begins with a line feed.
  // A carriage return elsewhere is kept.
  if (end > line_cursor_ && text_[end - 1] == u'\r') --end;
  const std::size_t begin = line_cursor_;
  line_cursor_ = lf + 1;
  return line.Assign(std::u16string_view(text_).substr(begin, end - begin));
}

// "é" becomes the two units C3 and A9. The bytes are complete before `target` is written, so it
// may be this string itself.
int WideString::ToUtf8(WideString& target) const {
  const std::string bytes = EncodeUtf8(text_);
  return target.FromBytes(bytes.data(), bytes.size());
}

int WideString::FromUtf8(WideString& target) const {
  std::string bytes;
  bytes.reserve(text_.size());
  // Suits strings holding one byte per unit, as ToUtf8 and FromBytes make them; a higher unit
  // loses its upper half, so U+0141 would be read as "A".
  for (char16_t c : text_) bytes.push_back(static_cast<char>(c & 0xFF));
  return target.Assign(DecodeUtf8(bytes));
}

// The pointer shows the text as it was at the call and does not follow later changes. A unit such
// as U+0100 has a zero low byte and ends the text early for a C reader.
const char* WideString::ToNarrowTruncating() {
  narrow_cache_.clear();
  narrow_cache_.reserve(text_.size());
  for (char16_t c : text_) narrow_cache_.push_back(static_cast<char>(c & 0xFF));
  return narrow_cache_.c_str();
}

// Overwrites the cache that ToNarrowTruncating also uses, so results of two calls on one string
// cannot be held together.
const char* WideString::ToNarrow() {
  narrow_cache_ = EncodeLocaleNarrow(text_);
  return narrow_cache_.c_str();
}

std::string WideString::ToUtf8Bytes() const { return EncodeUtf8(text_); }

int WideString::FromNarrow(std::string_view bytes) { return Assign(DecodeLocaleNarrow(bytes)); }

int WideString::FromBytes(const void* bytes, std::size_t count) {
  // Null is accepted with a count of 0 and gives an empty string; otherwise the call fails and
  // leaves the text as it was.
  if (count > 0 && bytes == nullptr) return 0;
  if (!Grow(count, 20)) return 0;
  // Read as unsigned so that the byte E9 becomes U+00E9 and is not sign-extended to FFE9.
  const auto* data = static_cast<const unsigned char*>(bytes);
  text_.assign(count, u'\0');
  for (std::size_t i = 0; i < count; ++i) text_[i] = data[i];
  line_cursor_ = 0;
  return 1;
}

// --- free functions ---

namespace {
bool IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
}  // namespace

std::u16string_view FileNamePart(std::u16string_view path) {
  // The part after the last separator that is followed by at least one character.
  for (std::size_t i = path.size(); i-- > 0;) {
    // A trailing separator does not count and stays in the result: "a/b/" gives "b/". The result
    // is a view and lasts only as long as the path's buffer.
    if (IsPathSeparator(path[i]) && i + 1 < path.size()) return path.substr(i + 1);
  }
  return path;
}

void CutExtension(std::u16string& text, std::size_t n) {
  const std::size_t dot = text.rfind(u'.');
  if (dot == std::u16string::npos) return;
  // `n` is the longest extension length without its dot. With 3, "song.mp3" becomes "song" (4 <=
  // 4), while "song.jpeg" stays (5 > 4).
  if (text.size() - dot <= n + 1) text.erase(dot);
}

std::u16string_view ExtensionOf(std::u16string_view text) {
  const std::size_t boundary = text.find_last_of(u" /\\");
  const std::size_t from = boundary == std::u16string_view::npos ? 0 : boundary + 1;
  const std::size_t dot = text.rfind(u'.');
  // A dot before the last blank or separator belongs to an earlier part, so "v1.2/readme" has no
  // extension.
  if (dot == std::u16string_view::npos || dot < from) return {};
  // Ends the extension at a question mark; "a.mp3?x=1" gives ".mp3", dot included.
  std::size_t end = text.find(u'?', dot);
  if (end == std::u16string_view::npos) end = text.size();
  return text.substr(dot, end - dot);
}

int CutLastComponent(std::u16string& path) {
  std::size_t first = 0;
  while (first < path.size() && IsPathSeparator(path[first])) ++first;
  const std::size_t last = path.find_last_of(u"\\/");
  // Leading separators are never the place to cut: "/a/b" becomes "/a", but "/a" is left alone and
  // gives 0.
  if (last == std::u16string::npos || last < first) return 0;
  std::size_t cut = last;
  // A drive root keeps its separator: C:\Quillmar.exe becomes C:\ .
  if (last >= 2 && path[last - 1] == u':' && last == first + 2) cut = last + 1;
  if (cut == 0) return 0;
  path.erase(cut);
  return 1;
}

void StripQuotes(std::u16string& text) {
  // The length test keeps a lone mark from counting as both the opening and the closing one.
  if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"') {
    text = text.substr(1, text.size() - 2);
  }
}

std::size_t SkipFirstToken(std::u16string_view command_line) {
  bool quoted = false;
  for (std::size_t i = 0; i < command_line.size(); ++i) {
    if (command_line[i] == u'"') quoted = !quoted;
    // In "a b" c, with the marks included, the blank at index 2 is quoted and the one at 5 is not,
    // so the result is 6. Further blanks are not skipped.
    if (command_line[i] == u' ' && !quoted) return i + 1;
  }
  return command_line.size();
}

// Removes plain blanks only; tabs and other white space stay, unlike with TrimEnd.
void CutTrailingBlanks(std::u16string& text) {
  while (!text.empty() && text.back() == u' ') text.pop_back();
}

void LineBreaksToBlanks(std::u16string& text) {
  for (char16_t& c : text) {
    // Each character is replaced on its own, so the length stays the same and "\r\n" becomes two
    // blanks.
    if (c == u'\r' || c == u'\n') c = u' ';
  }
}

}  // namespace quillmar
