// Reading the commissioning options of the simulator's command line.
#include "tools/simulator/commissioning_options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace quillmar::simulator {
namespace {

std::optional<std::uint32_t> ipv4(const std::string& text) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
  return ntohl(address.s_addr);
}

}  // namespace

std::optional<std::string> applyCommissioningOption(const std::vector<std::string>& arguments, std::size_t& i,
                                                    std::optional<CommissioningConfig>& config) {
  const std::string& option = arguments[i];
  static const std::vector<std::string> kSwitches = {"--commissioning", "--tcpip-read-only",
                                                     "--tcpip-needs-reset", "--reset-type-2"};
  static const std::vector<std::string> kValued = {"--tcpip-address", "--eds-file", "--host-name"};
  const bool isSwitch = std::find(kSwitches.begin(), kSwitches.end(), option) != kSwitches.end();
  const bool isValued = std::find(kValued.begin(), kValued.end(), option) != kValued.end();
  if (!isSwitch && !isValued) return std::nullopt;
  if (!config) config.emplace();
  if (option == "--tcpip-read-only") config->settable = false;
  if (option == "--tcpip-needs-reset") config->needsReset = true;
  if (option == "--reset-type-2") config->resetTypes.insert(2);
  if (isSwitch) return std::string();
  if (i + 1 >= arguments.size()) return "missing value for " + option;
  const std::string& value = arguments[++i];
  if (option == "--host-name") {
    if (value.size() > 64) return "bad value for " + option + ": at most 64 characters";
    config->hostName = value;
  } else if (option == "--tcpip-address") {
    const auto address = ipv4(value);
    if (!address) return "bad value for " + option + ": " + value;
    config->address = *address;
  } else {
    std::ifstream file(value, std::ios::binary);
    if (!file) return "cannot open " + value;
    config->edsFile = std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
    if (config->edsFile->size() > 200 * 256) return "the EDS file " + value + " is larger than 51200 bytes";
  }
  return std::string();
}

std::string commissioningUsage() {
  return "  --commissioning         serve TCP/IP Interface (0xF5, attributes 1-6, 13), Identity Reset,\n"
         "                          Ethernet Link (0xF6) and Connection Manager counters\n"
         "  --tcpip-address A       the interface configuration's address (default 192.168.1.10)\n"
         "  --host-name NAME        the TCP/IP host name (default empty)\n"
         "  --tcpip-read-only       configuration attributes 3, 5, 6 answer Attribute not settable\n"
         "  --tcpip-needs-reset     a new configuration takes effect at the next reset\n"
         "  --reset-type-2          Reset also takes type 2 (types 0 and 1 always)\n"
         "  --eds-file FILE         the File Object (0x37) serves FILE as its EDS instance 0xC8\n";
}

}  // namespace quillmar::simulator
