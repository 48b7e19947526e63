// Command-line parsing with option files and quoting rules.
#include "support/command_line.h"

#include <cstdlib>

#include "support/file.h"

namespace quillmar {

namespace {

// Turns a command line into option values and free arguments. Options are declared with AddOption
// before parsing, because a name that is not yet known counts as an error. Parse first joins the
// argument array into one string, so both entry points share the same token rules and end in
// ParseOptions, which calls itself for each line of an option file. Results gather in the option
// list and the free arguments; nothing clears them between parses.
constexpr int kMaxOptionFileDepth = 8;  // "@a" naming itself must not recurse forever

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// A token runs from the first non-blank to a blank outside quotation marks; two marks
// in a row neither open nor close a quoted stretch. Enclosing marks are removed and
// every pair of marks becomes one.
std::u16string ReadToken(std::u16string_view text, std::size_t& position) {
  while (position < text.size() && IsBlank(text[position])) ++position;
  // For the input "a ""b"" c" d the first mark opens a stretch, the doubled ones are stepped over
  // and the last one closes it, so the token ends before d and becomes a "b" c. A stretch left
  // open runs to the end of the text.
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
  WideString collapsed(token);
  collapsed.Replace(u"\"\"", u"\"");
  return collapsed.str();
}

std::optional<std::int64_t> ParseInteger(std::u16string_view text, int base) {
  std::string narrow;
  for (char16_t c : text) {
    // One character beyond ASCII rejects the whole text, even after valid digits.
    if (c > 0x7F) return std::nullopt;
    narrow.push_back(static_cast<char>(c));
  }
  if (narrow.empty()) return std::nullopt;
  char* end = nullptr;
  // Reading stops at the first character that is no digit in the base: "12ab" is 12 in base 10 and
  // 4779 in base 16. Values out of range are clamped to the limits of long long.
  const long long value = std::strtoll(narrow.c_str(), &end, base);
  if (end == narrow.c_str()) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

}  // namespace

void CommandLine::AddOption(std::u16string_view name, int kind, std::u16string_view default_value,
                            std::u16string_view description) {
  Option option;
  option.name = std::u16string(name);
  option.kind = kind;
  option.value = std::u16string(default_value);
  option.description = std::u16string(description);
  // Lets NumberOf return the default when the option is not given; a default that is no number
  // counts as 0.
  if (kind == kSignedNumber || kind == kHexNumber) {
    option.number = ParseInteger(default_value, kind == kHexNumber ? 16 : 10).value_or(0);
  }
  // Growing the list may move its elements, so a pointer from Find is valid only until the next
  // AddOption. Of two options with the same name, Find returns the first.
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
    // An argument a "b" is written as "a ""b""" and read back unchanged. A quoted argument starts
    // with a mark, so one like "-x y" becomes a free argument and not an option.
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
  WideString rest(command_line.substr(SkipFirstToken(command_line)));
  rest.TrimStart();
  rest.TrimEnd();
  return ParseOptions(rest.view(), 0);
}

int CommandLine::ParseOptions(std::u16string_view text, int depth) {
  int result = 1;
  std::size_t position = 0;
  while (position < text.size()) {
    while (position < text.size() && IsBlank(text[position])) ++position;
    if (position >= text.size()) break;
    const char16_t lead = text[position];
    if (lead == u'-' || lead == u'/') {
      std::size_t end = position + 1;
      while (end < text.size() && !IsBlank(text[end])) ++end;
      // The name runs to the next blank, so "-size=5" is looked up as a whole; a value has to
      // follow after a blank.
      const std::u16string_view name = text.substr(position + 1, end - position - 1);
      Option* option = Find(name);
      if (option == nullptr) {
        // Unknown: the parse fails, the characters are kept as a free argument.
        result = 0;
        free_arguments_.emplace_back(text.substr(position, end - position));
        position = end;
        continue;
      }
      position = end;
      option->given = true;
      switch (option->kind) {
        case kSignedNumber:
        case kHexNumber: {
          // The next token is taken whatever it starts with, so "-5" works as a value. At the end
          // of the text it is empty and the number becomes 0, which does not fail the parse.
          std::u16string token = ReadToken(text, position);
          option->value = token;
          option->number = ParseInteger(token, option->kind == kHexNumber ? 16 : 10).value_or(0);
          break;
        }
        case kSwitch:
          option->number = 1;
          break;
        case kText:
          option->value = ReadToken(text, position);
          break;
        default:
          break;
      }
      continue;
    }
    if (lead == u'@') {
      ++position;
      const std::u16string file_name = ReadToken(text, position);
      // The command line has depth 0, so files nest up to eight deep. The file name has already
      // been read, so parsing goes on behind it.
      if (depth >= kMaxOptionFileDepth) {
        result = 0;
        continue;
      }
      File file;
      if (!file.Open(file_name, File::kRead)) {
        result = 0;
        continue;
      }
      WideString raw_line;
      while (file.ReadLine(raw_line, false)) {
        // Option files are UTF-8 text.
        WideString line;
        raw_line.FromUtf8(line);
        // Each line is parsed by itself, so an option and its value must share a line. The file
        // takes effect where it is named, and options after it override its values.
        if (!ParseOptions(line.view(), depth + 1)) result = 0;
      }
      continue;
    }
    free_arguments_.push_back(ReadToken(text, position));
  }
  return result;
}

std::optional<std::u16string> CommandLine::ValueOf(std::u16string_view name) const {
  const Option* option = Find(name);
  // The default of a text option is not returned here, because the option must have been given.
  if (option == nullptr || option->kind != kText || !option->given || option->value.empty()) {
    return std::nullopt;
  }
  return option->value;
}

std::optional<std::int64_t> CommandLine::NumberOf(std::u16string_view name) const {
  const Option* option = Find(name);
  if (option == nullptr || (option->kind != kSignedNumber && option->kind != kHexNumber)) return std::nullopt;
  // Unlike ValueOf, this also answers for an option that was not given, with its default; IsSet
  // tells the two cases apart.
  return option->number;
}

bool CommandLine::IsSet(std::u16string_view name) const {
  const Option* option = Find(name);
  return option != nullptr && option->given;
}

}  // namespace quillmar
