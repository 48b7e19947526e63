// The simulator's command-line options for its tag directory: structures, structured and program tags.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillmar::simulator {

struct SimulatorConfig;

// When arguments[i] is one of these options: "" once it is applied (i moved past its value)
// or the error; none for any other option. `--tag` is taken here only when its type names a
// structure of an earlier `--udt`; every other `--tag` is left to the tag table's parser.
std::optional<std::string> applyTagDirectoryOption(const std::vector<std::string>& arguments, std::size_t& i,
                                                   SimulatorConfig& config);

// The lines of --help for these options.
std::string tagDirectoryUsage();

}  // namespace quillmar::simulator
