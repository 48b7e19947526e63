// The commands that commission devices (bootp, set-ip, reset, upload-eds, health), beside the
// value commands of the command line.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::cli {

bool IsCommissioningCommand(const std::string& word);

// `words` start with the command's name. The access library comes from `library_folder`.
int RunCommissioningCommand(const std::vector<std::string>& words, std::u16string_view library_folder,
                            std::ostream& out, std::ostream& err);

// One line per command, for the overview of `quillmar-cli --help`.
std::string CommissioningOverview();

}  // namespace quillmar::cli
