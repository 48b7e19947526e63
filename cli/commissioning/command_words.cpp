// Reading a commissioning command's options.
#include "cli/commissioning/command_words.h"

namespace quillmar::cli {

std::optional<std::string> CommandWords::value(const std::string& name) const {
  const auto found = options.find(name);
  if (found == options.end() || found->second.empty()) return std::nullopt;
  return found->second.back();
}

CommandWords ReadCommandWords(const std::vector<std::string>& words, const std::set<std::string>& flags,
                              const std::set<std::string>& valued, const std::set<std::string>& repeatable) {
  CommandWords read;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.rfind("--", 0) != 0) {
      read.positional.push_back(word);
      continue;
    }
    std::string name = word.substr(2);
    std::optional<std::string> inline_value;
    if (const std::size_t equals = name.find('='); equals != std::string::npos) {
      inline_value = name.substr(equals + 1);
      name.erase(equals);
    }
    const bool takes_value = valued.count(name) != 0 || repeatable.count(name) != 0;
    if (!takes_value && flags.count(name) == 0) {
      read.error = "unknown option --" + name;
      return read;
    }
    if (read.has(name) && repeatable.count(name) == 0) {
      read.error = "--" + name + " is given twice";
      return read;
    }
    auto& values = read.options[name];
    if (!takes_value) {
      if (inline_value) {
        read.error = "--" + name + " takes no value";
        return read;
      }
      continue;
    }
    if (inline_value) {
      values.push_back(*inline_value);
    } else if (i + 1 < words.size()) {
      values.push_back(words[++i]);
    } else {
      read.error = "--" + name + " needs a value";
      return read;
    }
  }
  return read;
}

}  // namespace quillmar::cli
