// Command-line parsing with option files and quoting rules.
#include "app/command_line.h"

#include <algorithm>
#include <cstdlib>

#include "storage/file.h"

namespace quillmar {

namespace {

// Option files may name further files; both limits keep a file that names itself (or a
// ring of files) from being read over and over.
constexpr int kMaxOptionFileDepth = 8;
constexpr int kMaxOptionFiles = 64;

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

std::optional<std::int64_t> ParseInteger(std::u16string_view text, int base) {
  std::string narrow;
  for (char16_t c : text) {
    if (c > 0x7F) return std::nullopt;
    narrow.push_back(static_cast<char>(c));
  }
  if (narrow.empty()) return std::nullopt;
  char* end = nullptr;
  const long long value = std::strtoll(narrow.c_str(), &end, base);
  if (end == narrow.c_str()) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

std::u16string Quoted(std::u16string_view text) {
  return u"'" + std::u16string(text) + u"'";
}

}  // namespace

void CommandLine::AddOption(std::u16string_view name, int kind, std::u16string_view default_value,
                            std::u16string_view description) {
  Option option;
  option.name = std::u16string(name);
  option.kind = kind;
  option.value = std::u16string(default_value);
  option.description = std::u16string(description);
  if (kind == kSignedNumber || kind == kHexNumber) {
    option.number = ParseInteger(default_value, kind == kHexNumber ? 16 : 10).value_or(0);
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
  const auto number = ParseInteger(value, option->kind == kHexNumber ? 16 : 10);
  option->value = std::move(value);
  option->number = number.value_or(0);
  if (!number) return Fail(u"option " + Quoted(shown) + u" needs a number");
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
  File file;
  if (!file.Open(file_name, File::kRead)) return Fail(u"cannot read the option file " + shown);
  ++files_read_;
  open_files_.push_back(identity);
  int result = 1;
  WideString raw_line;
  while (file.ReadLine(raw_line, false)) {
    // Option files are UTF-8 text.
    WideString line;
    raw_line.FromUtf8(line);
    if (!ParseOptions(line.view(), depth + 1)) result = 0;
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
