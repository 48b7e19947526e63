// Parsing of the simulator's class 1 I/O options.
#include "tools/simulator/io_adapter_config.h"

#include <cerrno>
#include <cstdlib>

namespace quillmar::simulator {

namespace {

std::optional<std::uint16_t> number16(const std::string& text) {
  if (text.empty() || text[0] == '-') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

std::optional<std::vector<std::uint8_t>> hexBytes(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = text.substr(i, 2);
    const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
    if (*end != '\0' || pair[0] == '-' || pair[0] == '+' || pair[0] == ' ') return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

std::optional<IoPointKind> kindNamed(const std::string& name) {
  if (name == "exclusive-owner") return IoPointKind::kExclusiveOwner;
  if (name == "input-only") return IoPointKind::kInputOnly;
  if (name == "listen-only") return IoPointKind::kListenOnly;
  return std::nullopt;
}

}  // namespace

const IoAssembly* IoAdapterConfig::assembly(std::uint16_t instance) const {
  for (const IoAssembly& candidate : assemblies) {
    if (candidate.instance == instance) return &candidate;
  }
  return nullptr;
}

std::optional<std::string> applyIoOption(const std::string& option, const std::string& value,
                                         IoAdapterConfig& config) {
  const std::string bad = "bad value for " + option + ": " + value;
  if (option == "--assembly") {
    // INSTANCE:SIZE[=HEX]
    const auto equals = value.find('=');
    const auto parts = split(value.substr(0, equals), ':');
    if (parts.size() != 2) return bad;
    const auto instance = number16(parts[0]);
    const auto size = number16(parts[1]);
    if (!instance || *instance == 0 || !size || config.assembly(*instance)) return bad;
    IoAssembly assembly{.instance = *instance, .size = *size, .data = std::vector<std::uint8_t>(*size, 0)};
    if (equals != std::string::npos) {
      const auto bytes = hexBytes(value.substr(equals + 1));
      if (!bytes || bytes->size() > *size) return bad;
      std::copy(bytes->begin(), bytes->end(), assembly.data.begin());
    }
    config.assemblies.push_back(std::move(assembly));
    return std::string();
  }
  if (option == "--connection-point") {
    // KIND:O2T:T2O[:CONFIG]
    const auto parts = split(value, ':');
    if (parts.size() < 3 || parts.size() > 4) return bad;
    const auto kind = kindNamed(parts[0]);
    const auto o2t = number16(parts[1]);
    const auto t2o = number16(parts[2]);
    if (!kind || !o2t || !t2o || !config.assembly(*o2t) || !config.assembly(*t2o)) return bad;
    IoConnectionPoint point{
        .kind = *kind, .o2tInstance = *o2t, .t2oInstance = *t2o, .configInstance = std::nullopt};
    if (parts.size() == 4) {
      const auto configInstance = number16(parts[3]);
      if (!configInstance) return bad;
      point.configInstance = *configInstance;
    }
    config.points.push_back(point);
    return std::string();
  }
  if (option == "--mirror-output") {
    // OUT:IN[@OFFSET]
    const auto at = value.find('@');
    const auto parts = split(value.substr(0, at), ':');
    if (parts.size() != 2) return bad;
    const IoAssembly* from = number16(parts[0]) ? config.assembly(*number16(parts[0])) : nullptr;
    const IoAssembly* to = number16(parts[1]) ? config.assembly(*number16(parts[1])) : nullptr;
    std::uint16_t offset = 0;
    if (at != std::string::npos) {
      const auto given = number16(value.substr(at + 1));
      if (!given) return bad;
      offset = *given;
    }
    if (!from || !to || offset >= to->size) return bad;
    config.mirrors.push_back({.output = from->instance, .input = to->instance, .offset = offset});
    return std::string();
  }
  if (option == "--moving-input") {
    const auto instance = number16(value);
    if (!instance || !config.assembly(*instance)) return bad;
    config.moving.push_back(*instance);
    return std::string();
  }
  if (option == "--io-port") {
    const auto port = number16(value);
    if (!port) return bad;
    config.ioPort = *port;
    return std::string();
  }
  return std::nullopt;
}

std::string ioUsageText() {
  return "class 1 I/O (an adapter with connection points; define assemblies first):\n"
         "  --assembly INSTANCE:SIZE[=HEX]   an assembly of SIZE data bytes (0: a heartbeat point)\n"
         "  --connection-point KIND:O2T:T2O[:CONFIG]\n"
         "                          KIND exclusive-owner, input-only or listen-only; O2T the consumed\n"
         "                          assembly (outputs, or the heartbeat point), T2O the produced one\n"
         "  --mirror-output OUT:IN[@OFFSET]\n"
         "                          copy the outputs applied (zeros while Idle) into input assembly\n"
         "                          IN from byte OFFSET on (default 0)\n"
         "  --moving-input INSTANCE the first 4 bytes of INSTANCE count the packets produced\n"
         "  --io-port N             UDP port for I/O datagrams (default 2222; 0: any free port)\n";
}

}  // namespace quillmar::simulator
