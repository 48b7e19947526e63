// Choosing the commissioning command a command line names.
#include "cli/commissioning/commissioning_commands.h"

#include <ostream>

#include "cli/commissioning/bootp_command.h"
#include "cli/commissioning/device_commands.h"

namespace quillmar::cli {

bool IsCommissioningCommand(const std::string& word) {
  return word == "bootp" || IsDeviceCommand(word);
}

int RunCommissioningCommand(const std::vector<std::string>& words, std::u16string_view library_folder,
                            std::ostream& out, std::ostream& err) {
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  if (words[0] == "bootp") return RunBootpCommand(rest, library_folder, out, err);
  return RunDeviceCommand(words[0], rest, library_folder, out, err);
}

std::string CommissioningOverview() {
  return "Commissioning:\n"
         "  quillmar-cli bootp --interface IF --assign MAC=ADDRESS/PREFIX[,GATEWAY[,DNS]]... [--seconds S]\n"
         "        [--then-static]\n"
         "  quillmar-cli set-ip HOST [--config-control static|bootp|dhcp] [--address A/PREFIX --gateway G] "
         "--yes\n"
         "  quillmar-cli reset HOST [--type N] --yes\n"
         "  quillmar-cli upload-eds HOST [--to DIR]\n"
         "  quillmar-cli health HOST [--format table|json]\n";
}

}  // namespace quillmar::cli
