// The machine identifier: digests of the machine's identity, its host name and its system.
#include "http/machine_identifier.h"

#include <sodium.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace quillmar {

namespace {

std::string FirstLineOf(const char* path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// The value of one key of /etc/os-release ("ID=debian" gives "debian").
std::string OsReleaseValue(std::string_view key) {
  std::ifstream file("/etc/os-release");
  std::string line;
  while (std::getline(file, line)) {
    if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=') {
      return line.substr(key.size() + 1);
    }
  }
  return {};
}

}  // namespace

std::uint8_t MachineIdentifier::Digest(std::string_view property) {
  if (sodium_init() < 0) return 0;
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(property.data()),
                     property.size(), nullptr, 0);
  return hash[0];
}

WideString MachineIdentifier::ForThisMachine(std::uint8_t purpose) {
  // Properties that stay the same from run to run on one machine; the D-Bus copy of the
  // machine id stands in on systems without /etc/machine-id.
  std::string machine_id = FirstLineOf("/etc/machine-id");
  if (machine_id.empty()) machine_id = FirstLineOf("/var/lib/dbus/machine-id");
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  utsname system{};
  uname(&system);
  const std::array<std::uint8_t, 5> digests = {
      Digest(machine_id),
      Digest(host),
      Digest(system.sysname),
      Digest(system.machine),
      Digest(OsReleaseValue("ID") + " " + OsReleaseValue("VERSION_ID")),
  };
  return FromDigests(digests, purpose);
}

WideString MachineIdentifier::FromDigests(const std::array<std::uint8_t, 5>& digests, std::uint8_t purpose) {
  std::array<std::uint8_t, 8> bytes{};
  bytes[0] = kFormat;
  for (std::size_t i = 0; i < digests.size(); ++i) bytes[i + 1] = digests[i];
  bytes[6] = purpose;
  std::uint8_t check = 0;
  for (std::size_t i = 0; i < 7; ++i) check ^= static_cast<std::uint8_t>(~bytes[i]);
  bytes[7] = check;
  auto word = [&bytes](std::size_t n) { return static_cast<unsigned>(bytes[2 * n] | bytes[2 * n + 1] << 8); };
  WideString text;
  text.Format(u"%04X-%04X-%04X-%04X", word(0), word(1), word(2), word(3));
  return text;
}

}  // namespace quillmar
