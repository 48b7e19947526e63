// Parsing of the `quillmar-cli io` command line.
#include "cli/io_arguments.h"

#include <cerrno>
#include <cstdlib>

namespace quillmar::cli {

namespace {

// The heartbeat points most adapters offer for input only and listen only.
constexpr std::uint16_t kInputOnlyHeartbeat = 198;
constexpr std::uint16_t kListenOnlyHeartbeat = 199;

std::optional<unsigned long> Number(const std::string& text, unsigned long max) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || value > max) return std::nullopt;
  return value;
}

std::optional<double> Decimal(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(value > 0) || value > 1e7) return std::nullopt;
  return value;
}

std::optional<std::vector<std::uint8_t>> Hex(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto byte = Number("0x" + text.substr(i, 2), 0xFF);
    if (!byte || text[i] == 'x' || text[i] == 'X') return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(*byte));
  }
  return bytes;
}

// INSTANCE:REST, REST optional when rest_optional.
bool SplitInstance(const std::string& text, std::uint16_t& instance, std::string& rest, bool& has_rest) {
  const auto colon = text.find(':');
  const auto number = Number(text.substr(0, colon), 0xFFFF);
  if (!number || *number == 0) return false;
  instance = static_cast<std::uint16_t>(*number);
  has_rest = colon != std::string::npos;
  rest = has_rest ? text.substr(colon + 1) : std::string();
  return true;
}

}  // namespace

ParsedIoArguments ParseIoArguments(const std::vector<std::string>& words) {
  ParsedIoArguments parsed;
  IoArguments& a = parsed.arguments;
  bool have_t2o = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--help" || word == "-h") {
      a.help = true;
      continue;
    }
    if (word == "--multicast") {
      a.multicast = true;
      continue;
    }
    if (word == "--run") {
      a.run = true;
      continue;
    }
    if (word.rfind("--", 0) != 0) {
      if (!a.host.empty()) return {a, "more than one host: " + word};
      a.host = word;
      continue;
    }
    if (i + 1 >= words.size()) return {a, "missing value for " + word};
    const std::string& value = words[++i];
    const std::string bad = "bad value for " + word + ": " + value;
    std::string rest;
    bool has_rest = false;
    if (word == "--t2o") {
      if (!SplitInstance(value, a.t2o_instance, rest, has_rest) || !has_rest) return {a, bad};
      const auto size = Number(rest, 0xFFF0);
      if (!size) return {a, bad};
      a.t2o_size = static_cast<std::uint16_t>(*size);
      have_t2o = true;
    } else if (word == "--o2t") {
      std::uint16_t instance = 0;
      if (!SplitInstance(value, instance, rest, has_rest)) return {a, bad};
      a.o2t_instance = instance;
      if (has_rest) {
        const auto size = Number(rest, 0xFFF0);
        if (!size) return {a, bad};
        a.o2t_size = static_cast<std::uint16_t>(*size);
      }
    } else if (word == "--config") {
      if (!SplitInstance(value, a.config_instance, rest, has_rest)) return {a, bad};
      if (has_rest) {
        const auto data = Hex(rest);
        if (!data || data->size() > 510) return {a, bad};
        a.config_data = *data;
      }
    } else if (word == "--connection") {
      if (value == "exclusive-owner")
        a.connection_type = EtherNetIP_IoExclusiveOwner;
      else if (value == "input-only")
        a.connection_type = EtherNetIP_IoInputOnly;
      else if (value == "listen-only")
        a.connection_type = EtherNetIP_IoListenOnly;
      else
        return {a, bad};
    } else if (word == "--rpi") {
      const auto rpi = Decimal(value);
      if (!rpi || *rpi < 0.1 || *rpi > 10000) return {a, bad};
      a.rpi_milliseconds = *rpi;
    } else if (word == "--output") {
      const auto data = Hex(value);
      if (!data) return {a, bad};
      a.output = *data;
    } else if (word == "--local-address") {
      a.local_address = value;
    } else if (word == "--seconds") {
      const auto seconds = Decimal(value);
      if (!seconds) return {a, bad};
      a.seconds = *seconds;
    } else if (word == "--port") {
      const auto port = Number(value, 0xFFFF);
      if (!port) return {a, bad};
      a.port = static_cast<std::int32_t>(*port);
    } else if (word == "--format") {
      if (value != "table" && value != "jsonl") return {a, bad};
      a.jsonl = value == "jsonl";
    } else {
      return {a, "unknown option " + word};
    }
  }
  if (a.help) return parsed;
  if (a.host.empty()) return {a, "no host given"};
  if (!have_t2o) return {a, "--t2o INSTANCE:SIZE is needed"};
  const bool owner = a.connection_type == EtherNetIP_IoExclusiveOwner;
  if (!a.o2t_instance) {
    if (owner) return {a, "an exclusive owner needs --o2t INSTANCE:SIZE"};
    a.o2t_instance = a.connection_type == EtherNetIP_IoInputOnly ? kInputOnlyHeartbeat : kListenOnlyHeartbeat;
  }
  if (owner && a.output.size() > a.o2t_size) return {a, "--output is longer than the O->T size"};
  if (!owner && (!a.output.empty() || a.run)) return {a, "--output and --run need an exclusive owner"};
  if (a.connection_type == EtherNetIP_IoListenOnly && !a.multicast) {
    return {a, "listen only shares a multicast T->O: add --multicast"};
  }
  return parsed;
}

std::string IoUsageText() {
  return "usage: quillmar-cli io HOST --t2o INSTANCE:SIZE [options]\n"
         "  opens a class 1 I/O connection and shows every input packet\n"
         "  --t2o INSTANCE:SIZE        the input assembly and its data bytes\n"
         "  --o2t INSTANCE[:SIZE]      the output assembly (exclusive owner), or the heartbeat\n"
         "                             point (input only 198, listen only 199 by default)\n"
         "  --config INSTANCE[:HEX]    the configuration assembly, with data to send\n"
         "  --connection exclusive-owner|input-only|listen-only   (default exclusive-owner)\n"
         "  --rpi MS                   requested packet interval both ways (default 10)\n"
         "  --multicast                T->O multicast (listen only needs it, and an owner others\n"
         "                             should be able to watch)\n"
         "  --output HEX               output data (exclusive owner); sent in Idle unless --run\n"
         "  --run                      switch the outputs to Run (they start and end in Idle)\n"
         "  --local-address A          our own address for TCP and UDP 2222\n"
         "  --seconds S                how long to watch (default 10)\n"
         "  --port N                   the device's TCP port (default 44818)\n"
         "  --format table|jsonl       (default table)\n";
}

}  // namespace quillmar::cli
