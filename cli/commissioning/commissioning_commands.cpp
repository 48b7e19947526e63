// Choosing the commissioning command a command line names.
#include "cli/commissioning/commissioning_commands.h"

#include <ostream>

#include "cli/commissioning/bootp_command.h"

namespace quillmar::cli {

bool IsCommissioningCommand(const std::string& word) {
  return word == "bootp";
}

int RunCommissioningCommand(const std::vector<std::string>& words, std::u16string_view /*library_folder*/,
                            std::ostream& out, std::ostream& err) {
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  return RunBootpCommand(rest, out, err);
}

std::string CommissioningOverview() {
  return "Commissioning:\n"
         "  quillmar-cli bootp --interface IF --assign MAC=ADDRESS/PREFIX[,GATEWAY[,DNS]]... [--seconds S]\n";
}

}  // namespace quillmar::cli
