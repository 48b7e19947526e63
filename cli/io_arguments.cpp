// Parsing of the `quillmar-cli io` command line.
#include "cli/io_arguments.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/eds_connections.h"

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
      a.have_t2o = true;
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
    } else if (word == "--eds") {
      a.eds_file = value;
    } else if (word == "--connection-name") {
      a.connection_name = value;
    } else if (word == "--connection") {
      a.have_connection = true;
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
      a.have_rpi = true;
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
  if (a.eds_file.empty() != a.connection_name.empty()) return {a, "--eds and --connection-name go together"};
  return parsed;
}

std::string CompleteIoArguments(IoArguments& a, const EdsConnection* connection) {
  if (connection) {
    if (!a.have_connection) {
      switch (connection->kind) {
        case EdsConnectionKind::kExclusiveOwner:
          a.connection_type = EtherNetIP_IoExclusiveOwner;
          break;
        case EdsConnectionKind::kInputOnly:
          a.connection_type = EtherNetIP_IoInputOnly;
          break;
        case EdsConnectionKind::kListenOnly:
          a.connection_type = EtherNetIP_IoListenOnly;
          break;
        case EdsConnectionKind::kOther:
          return "the EDS connection is no owner, input only or listen only";
      }
    }
    if (!a.have_t2o && connection->t2o_instance && connection->t2o_size && *connection->t2o_size <= 0xFFF0) {
      a.t2o_instance = *connection->t2o_instance;
      a.t2o_size = static_cast<std::uint16_t>(*connection->t2o_size);
      a.have_t2o = true;
    }
    if (!a.o2t_instance && connection->o2t_instance) {
      a.o2t_instance = *connection->o2t_instance;
      a.o2t_size =
          static_cast<std::uint16_t>(std::min<std::uint32_t>(connection->o2t_size.value_or(0), 0xFFF0));
    }
    if (a.config_instance == 0 && connection->config_instance)
      a.config_instance = *connection->config_instance;
    if (!a.have_rpi && connection->t2o_rpi_microseconds && *connection->t2o_rpi_microseconds >= 100) {
      a.rpi_milliseconds = *connection->t2o_rpi_microseconds / 1000.0;
    }
    if (connection->t2o_multicast_only) a.multicast = true;
  }
  if (!a.have_t2o) return "--t2o INSTANCE:SIZE is needed";
  const bool owner = a.connection_type == EtherNetIP_IoExclusiveOwner;
  if (!a.o2t_instance) {
    if (owner) return "an exclusive owner needs --o2t INSTANCE:SIZE";
    a.o2t_instance = a.connection_type == EtherNetIP_IoInputOnly ? kInputOnlyHeartbeat : kListenOnlyHeartbeat;
  }
  if (owner && a.output.size() > a.o2t_size) return "--output is longer than the O->T size";
  if (!owner && (!a.output.empty() || a.run)) return "--output and --run need an exclusive owner";
  if (a.connection_type == EtherNetIP_IoListenOnly && !a.multicast) {
    return "listen only shares a multicast T->O: add --multicast";
  }
  return {};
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
         "  --format table|jsonl       (default table)\n"
         "  --eds FILE --connection-name NAME\n"
         "                             take type, points, sizes and RPI from the EDS file's\n"
         "                             [Connection Manager] entry of that name; options given win\n";
}

}  // namespace quillmar::cli
