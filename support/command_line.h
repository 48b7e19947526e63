// The command-line parser: options with "-" or "/", "@file" option files, free arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/wide_string.h"

namespace quillmar {

class CommandLine {
 public:
  enum Kind : int {
    kSignedNumber = 0,
    kHexNumber = 1,
    kSwitch = 2,
    kText = 3,
    kFreeArgument = 4,
  };

  struct Option {
    std::u16string name;
    int kind = kText;
    std::u16string value;  // text value, or the number's text
    std::int64_t number = 0;
    std::u16string description;
    bool given = false;
  };

  void AddOption(std::u16string_view name, int kind, std::u16string_view default_value,
                 std::u16string_view description);
  // Parses the process's arguments (argv[0] is the program name).
  int Parse(int argc, const char* const* argv);
  // Parses a whole command line whose first token is the program name.
  int ParseCommandLine(std::u16string_view command_line);
  // The value of a text option, absent when it was not given or is empty.
  std::optional<std::u16string> ValueOf(std::u16string_view name) const;
  std::optional<std::int64_t> NumberOf(std::u16string_view name) const;
  bool IsSet(std::u16string_view name) const;
  const std::vector<std::u16string>& FreeArguments() const { return free_arguments_; }

  // Joins arguments into one command line, quoting those that need it.
  static std::u16string JoinArguments(int argc, const char* const* argv);

 private:
  int ParseOptions(std::u16string_view text, int depth);
  Option* Find(std::u16string_view name);
  const Option* Find(std::u16string_view name) const;

  std::vector<Option> options_;
  std::vector<std::u16string> free_arguments_;
};

}  // namespace quillmar
