// Command-line parsing with option files and quoting rules.
#include "app/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include <cstdio>

namespace quillmar {

namespace {

// Option files may name further files; both limits keep a file that names itself (or a
// ring of files) from being read over and over.
constexpr int kMaxOptionFileDepth = 8;
constexpr int kMaxOptionFiles = 64;
// Option files name a few options; 1 MiB is far more than any needs and keeps a huge file (or
// an endless one such as /dev/zero) from being read into memory. The limit holds for all the
// option files of one command line together.
constexpr std::size_t kMaxOptionFileBytes = 1 << 20;

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

// Turns every pair of quotation marks into one in a single pass from the left, so that the
// argument "" (two marks, doubled to four when the line was joined) comes back as two marks.
std::u16string CollapseDoubledQuotes(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == u'"' && i + 1 < text.size() && text[i + 1] == u'"') ++i;
  }
  return out;
}

// A token runs from the first non-blank to a blank outside quotation marks; two marks
// in a row neither open nor close a quoted stretch. Enclosing marks are removed and
// every pair of marks becomes one.
std::u16string ReadToken(std::u16string_view text, std::size_t& position) {
  while (position < text.size() && IsBlank(text[position])) ++position;
  const std::size_t start = position;
  bool quoted = false;
  while (position < text.size()) {
    const char16_t c = text[position];
    if (c == u'"') {
      if (position + 1 < text.size() && text[position + 1] == u'"') {
        position += 2;
        continue;
      }
      quoted = !quoted;
    } else if (IsBlank(c) && !quoted) {
      break;
    }
    ++position;
  }
  std::u16string token(text.substr(start, position - start));
  StripQuotes(token);
  return CollapseDoubledQuotes(token);
}

bool HasTokenAt(std::u16string_view text, std::size_t position) {
  while (position < text.size() && IsBlank(text[position])) ++position;
  return position < text.size();
}

// The whole text as a number in the range: nothing may follow the digits, and a number the
// 64 bits cannot hold is refused rather than clamped.
std::optional<std::int64_t> ParseInteger(std::u16string_view text, int base, std::int64_t minimum,
                                         std::int64_t maximum) {
  std::string narrow;
  for (char16_t c : text) {
    if (c > 0x7F) return std::nullopt;
    narrow.push_back(static_cast<char>(c));
  }
  // strtoll would skip leading blanks, which are no part of a number here.
  if (narrow.empty() || IsBlank(static_cast<char16_t>(narrow.front()))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(narrow.c_str(), &end, base);
  if (end == narrow.c_str() || *end != '\0' || errno == ERANGE) return std::nullopt;
  if (value < minimum || value > maximum) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

std::string HexText(std::int64_t n) {
  char text[32];
  std::snprintf(text, sizeof text, n < 0 ? "-0x%llX" : "0x%llX",
                n < 0 ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n));
  return text;
}

// Reads at most `limit` bytes of the file into `bytes`: 1, or 0 when it holds more (nothing
// beyond the limit is read), -1 when it cannot be read.
int ReadLimited(const std::string& path, std::size_t limit, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  bytes.clear();
  char buffer[65536];
  int result = 1;
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      result = -1;
      break;
    }
    if (count == 0) break;
    if (bytes.size() + static_cast<std::size_t>(count) > limit) {
      result = 0;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return result;
}

std::u16string Quoted(std::u16string_view text) {
  return u"'" + std::u16string(text) + u"'";
}

}  // namespace

void CommandLine::AddOption(std::u16string_view name, int kind, std::u16string_view default_value,
                            std::u16string_view description) {
  AddNumberOption(name, kind, default_value, description, std::numeric_limits<std::int64_t>::min(),
                  std::numeric_limits<std::int64_t>::max());
}

void CommandLine::AddNumberOption(std::u16string_view name, int kind, std::u16string_view default_value,
                                  std::u16string_view description, std::int64_t minimum,
                                  std::int64_t maximum) {
  Option option;
  option.name = std::u16string(name);
  option.kind = kind;
  option.value = std::u16string(default_value);
  option.description = std::u16string(description);
  option.minimum = minimum;
  option.maximum = maximum;
  if (kind == kSignedNumber || kind == kHexNumber) {
    option.number = ParseInteger(default_value, kind == kHexNumber ? 16 : 10, minimum, maximum).value_or(0);
  }
  options_.push_back(std::move(option));
}

CommandLine::Option* CommandLine::Find(std::u16string_view name) {
  for (auto& option : options_) {
    if (EqualsNoCase(option.name, name)) return &option;
  }
  return nullptr;
}

const CommandLine::Option* CommandLine::Find(std::u16string_view name) const {
  return const_cast<CommandLine*>(this)->Find(name);
}

std::u16string CommandLine::JoinArguments(int argc, const char* const* argv) {
  std::u16string line;
  for (int i = 0; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    WideString argument;
    argument.FromNarrow(argv[i]);
    std::u16string text = argument.str();
    if (i > 0) line.push_back(u' ');
    const bool needs_quotes = text.empty() || text.find_first_of(u" \t\"") != std::u16string::npos;
    if (needs_quotes) {
      // Marks inside are doubled, which the token rules turn back into one.
      std::u16string quoted = u"\"";
      for (char16_t c : text) {
        quoted.push_back(c);
        if (c == u'"') quoted.push_back(u'"');
      }
      quoted.push_back(u'"');
      text = quoted;
    }
    line += text;
  }
  return line;
}

int CommandLine::Parse(int argc, const char* const* argv) {
  return ParseCommandLine(JoinArguments(argc, argv));
}

int CommandLine::ParseCommandLine(std::u16string_view command_line) {
  error_.clear();
  files_read_ = 0;
  option_file_bytes_ = 0;
  WideString rest(command_line.substr(SkipFirstToken(command_line)));
  rest.TrimStart();
  rest.TrimEnd();
  return ParseOptions(rest.view(), 0);
}

int CommandLine::Fail(std::u16string message) {
  if (error_.empty()) error_ = std::move(message);
  return 0;
}

int CommandLine::ParseOptions(std::u16string_view text, int depth) {
  int result = 1;
  bool options_ended = false;
  std::size_t position = 0;
  while (position < text.size()) {
    while (position < text.size() && IsBlank(text[position])) ++position;
    if (position >= text.size()) break;
    const char16_t lead = text[position];
    if (!options_ended && lead == u'-' && position + 1 < text.size() && text[position + 1] == u'-') {
      position += 2;
      // A bare "--" ends the options: whatever follows is a free argument.
      if (position >= text.size() || IsBlank(text[position])) {
        options_ended = true;
        continue;
      }
      if (!TakeOption(text, position, u"--")) result = 0;
      continue;
    }
    if (!options_ended && (lead == u'-' || lead == u'/')) {
      ++position;
      if (!TakeOption(text, position, lead == u'-' ? u"-" : u"/")) result = 0;
      continue;
    }
    if (!options_ended && lead == u'@') {
      ++position;
      if (!ReadOptionFile(ReadToken(text, position), depth)) result = 0;
      continue;
    }
    free_arguments_.push_back(ReadToken(text, position));
  }
  return result;
}

int CommandLine::TakeOption(std::u16string_view text, std::size_t& position, std::u16string_view prefix) {
  const bool long_form = prefix == u"--";
  const std::size_t start = position - prefix.size();
  std::size_t end = position;
  while (end < text.size() && !IsBlank(text[end]) && !(long_form && text[end] == u'=')) ++end;
  const std::u16string_view name = text.substr(position, end - position);
  const std::u16string shown = std::u16string(prefix) + std::u16string(name);
  position = end;
  // "--name=value": the value is attached, possibly empty.
  std::optional<std::u16string> attached;
  if (long_form && position < text.size() && text[position] == u'=') {
    ++position;
    attached =
        (position >= text.size() || IsBlank(text[position])) ? std::u16string() : ReadToken(text, position);
  }

  Option* option = Find(name);
  if (option == nullptr) {
    // Unknown: the parse fails, the characters are kept as a free argument.
    free_arguments_.emplace_back(text.substr(start, position - start));
    return Fail(u"unknown option " + Quoted(shown));
  }
  option->given = true;
  if (option->kind == kSwitch) {
    option->number = 1;
    if (attached) return Fail(u"option " + Quoted(shown) + u" takes no value");
    return 1;
  }
  if (option->kind != kText && option->kind != kSignedNumber && option->kind != kHexNumber) return 1;
  if (!attached && !HasTokenAt(text, position)) return Fail(u"option " + Quoted(shown) + u" needs a value");
  std::u16string value = attached ? std::move(*attached) : ReadToken(text, position);
  if (option->kind == kText) {
    option->value = std::move(value);
    return 1;
  }
  const auto number =
      ParseInteger(value, option->kind == kHexNumber ? 16 : 10, option->minimum, option->maximum);
  option->value = std::move(value);
  option->number = number.value_or(0);
  if (!number) {
    const bool bounded = option->minimum != std::numeric_limits<std::int64_t>::min() ||
                         option->maximum != std::numeric_limits<std::int64_t>::max();
    if (!bounded) return Fail(u"option " + Quoted(shown) + u" needs a number");
    const auto text = [&](std::int64_t n) {
      return option->kind == kHexNumber ? WideString::FromUtf8Text(HexText(n)).str()
                                        : WideString::FromUtf8Text(std::to_string(n)).str();
    };
    return Fail(u"option " + Quoted(shown) + u" needs a number from " + text(option->minimum) + u" to " +
                text(option->maximum));
  }
  return 1;
}

int CommandLine::ReadOptionFile(std::u16string_view file_name, int depth) {
  const std::u16string shown = Quoted(file_name);
  if (depth >= kMaxOptionFileDepth) return Fail(u"option files nest too deep at " + shown);
  if (files_read_ >= kMaxOptionFiles) return Fail(u"too many option files at " + shown);
  std::error_code error;
  const std::filesystem::path identity =
      std::filesystem::canonical(std::filesystem::path(WideString(file_name).ToUtf8Bytes()), error);
  if (error) return Fail(u"cannot read the option file " + shown);
  // A file that is being read already (it names itself, or a ring of files does) is not
  // opened again: each line would otherwise multiply the files opened below it.
  if (std::find(open_files_.begin(), open_files_.end(), identity) != open_files_.end()) {
    return Fail(u"the option file " + shown + u" names itself");
  }
  std::string bytes;
  const int read =
      ReadLimited(WideString(file_name).ToUtf8Bytes(), kMaxOptionFileBytes - option_file_bytes_, bytes);
  if (read < 0) return Fail(u"cannot read the option file " + shown);
  if (read == 0) {
    return Fail(option_file_bytes_ == 0 ? u"the option file " + shown + u" is larger than 1 MiB"
                                        : u"the option files are larger than 1 MiB in all at " + shown);
  }
  // A NUL byte has no place in text: such a file is no option file (or the wrong file).
  if (bytes.find('\0') != std::string::npos) return Fail(u"the option file " + shown + u" holds a NUL byte");
  option_file_bytes_ += bytes.size();
  ++files_read_;
  open_files_.push_back(identity);
  int result = 1;
  // Lines end at LF, CR LF or CR; option files are UTF-8 text.
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    const WideString line = WideString::FromUtf8Text(std::string_view(bytes).substr(start, end - start));
    if (!ParseOptions(line.view(), depth + 1)) result = 0;
    start = end + 1;
    if (end < bytes.size() && bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
  }
  open_files_.pop_back();
  return result;
}

std::u16string CommandLine::Usage(std::u16string_view program) const {
  std::vector<std::pair<std::u16string, std::u16string>> rows;
  std::size_t width = 0;
  for (const Option& option : options_) {
    if (option.kind == kFreeArgument) continue;
    std::u16string form = (option.name.size() == 1 ? u"-" : u"--") + option.name;
    if (option.kind == kText) form += u" TEXT";
    if (option.kind == kSignedNumber) form += u" NUMBER";
    if (option.kind == kHexNumber) form += u" HEX";
    width = std::max(width, form.size());
    rows.emplace_back(std::move(form), option.description);
  }
  std::u16string usage = u"Usage: " + std::u16string(program) + u" [options]\n";
  for (const auto& [form, description] : rows) {
    usage += u"  " + form + std::u16string(width - form.size() + 2, u' ') + description + u"\n";
  }
  usage +=
      u"An option may start with -, -- or /; --name=value gives a value; @file reads options from a file.\n";
  return usage;
}

std::optional<std::u16string> CommandLine::ValueOf(std::u16string_view name) const {
  const Option* option = Find(name);
  if (option == nullptr || option->kind != kText || !option->given || option->value.empty()) {
    return std::nullopt;
  }
  return option->value;
}

std::optional<std::int64_t> CommandLine::NumberOf(std::u16string_view name) const {
  const Option* option = Find(name);
  if (option == nullptr || (option->kind != kSignedNumber && option->kind != kHexNumber)) return std::nullopt;
  return option->number;
}

bool CommandLine::IsSet(std::u16string_view name) const {
  const Option* option = Find(name);
  return option != nullptr && option->given;
}

}  // namespace quillmar
