// The words of a commissioning command: its target and its options, each option read once or,
// where it may repeat, as a list.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillmar::cli {

struct CommandWords {
  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>> options;  // "--name" without dashes
  std::string error;

  bool has(const std::string& name) const { return options.count(name) != 0; }
  std::optional<std::string> value(const std::string& name) const;
};

// Options take "--name value" or "--name=value"; `flags` take no value; `repeatable` may be
// given more than once; any other option named twice, or not named in either set, is an error.
CommandWords ReadCommandWords(const std::vector<std::string>& words, const std::set<std::string>& flags,
                              const std::set<std::string>& valued,
                              const std::set<std::string>& repeatable = {});

}  // namespace quillmar::cli
