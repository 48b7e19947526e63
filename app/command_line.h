// The command-line parser: options with "-", "--" or "/", "@file" option files, free arguments.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "text/wide_string.h"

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
    std::int64_t minimum = 0, maximum = 0;  // the numbers a number option takes
    std::u16string description;
    bool given = false;
  };

  // A number option given this way takes any 64-bit number.
  void AddOption(std::u16string_view name, int kind, std::u16string_view default_value,
                 std::u16string_view description);
  // A number option that takes only minimum to maximum.
  void AddNumberOption(std::u16string_view name, int kind, std::u16string_view default_value,
                       std::u16string_view description, std::int64_t minimum, std::int64_t maximum);
  // Parses the process's arguments (argv[0] is the program name). 1, or 0 when an option is
  // unknown or lacks its value, a number is no whole number in its range (nothing may follow
  // it), or an option file cannot be read, holds a NUL byte, or the option files hold more
  // than 1 MiB in all (error() says which).
  int Parse(int argc, const char* const* argv);
  // Parses a whole command line whose first token is the program name.
  int ParseCommandLine(std::u16string_view command_line);
  // The value of a text option, absent when it was not given or is empty.
  std::optional<std::u16string> ValueOf(std::u16string_view name) const;
  std::optional<std::int64_t> NumberOf(std::u16string_view name) const;
  bool IsSet(std::u16string_view name) const;
  const std::vector<std::u16string>& FreeArguments() const { return free_arguments_; }
  // The first fault of the last parse, as one line for the user; empty when there was none.
  const std::u16string& error() const { return error_; }
  // "Usage: <program> [options]" and one line per registered option with its description.
  std::u16string Usage(std::u16string_view program) const;

  // Joins arguments into one command line, quoting those that need it.
  static std::u16string JoinArguments(int argc, const char* const* argv);

 private:
  int ParseOptions(std::u16string_view text, int depth);
  // Reads the option at `position` (just past `prefix`, its dashes or slash) and its value.
  int TakeOption(std::u16string_view text, std::size_t& position, std::u16string_view prefix);
  int ReadOptionFile(std::u16string_view file_name, int depth);
  int Fail(std::u16string message);
  Option* Find(std::u16string_view name);
  const Option* Find(std::u16string_view name) const;

  std::vector<Option> options_;
  std::vector<std::u16string> free_arguments_;
  std::u16string error_;
  // The option files being read, outermost first, and how many were read in all.
  std::vector<std::filesystem::path> open_files_;
  int files_read_ = 0;
  std::size_t option_file_bytes_ = 0;
};

}  // namespace quillmar
