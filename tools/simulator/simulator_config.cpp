// Parsing of the simulator's options, configuration files, tag and attribute descriptions.
#include "tools/simulator/simulator_config.h"
#include "tools/simulator/commissioning_options.h"
#include "tools/simulator/tag_directory_options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "bytes/byte_writer.h"

namespace quillmar::simulator {

namespace {

// Turns command-line options and configuration files into a SimulatorConfig. applyOptions walks
// the arguments once and writes into the config as it goes, so a later setting replaces an earlier
// one, tags and attributes add up, and whatever came before a bad option stays applied.
// applyConfigFile rewrites its lines as the same kind of arguments and hands them to applyOptions,
// so both sources follow the same rules. The parsers return nullopt for bad text, which
// applyOptions turns into an error message; an empty string means success.
struct CorruptionRow {
  const char* name;
  ReplyCorruption corruption;
};

constexpr CorruptionRow kCorruptions[] = {
    {"none", ReplyCorruption::kNone},
    {"truncated", ReplyCorruption::kTruncated},
    {"lying-length", ReplyCorruption::kLyingLength},
    {"malformed-cpf", ReplyCorruption::kMalformedCpf},
    {"short-response", ReplyCorruption::kShortResponse},
    {"lying-additional-status", ReplyCorruption::kLyingAdditionalStatus},
    {"missing-data-item", ReplyCorruption::kMissingDataItem},
    {"wrong-session", ReplyCorruption::kWrongSessionHandle},
    {"encapsulation-status", ReplyCorruption::kEncapsulationStatus},
    {"wrong-service", ReplyCorruption::kWrongService},
    {"repeated-answer", ReplyCorruption::kRepeatedAnswer},
};

// Accepts a whole string as one unsigned number no greater than max. Base 0 lets the prefix choose
// the base: "16", "0x10" and "020" all give 16.
std::optional<unsigned long long> parseNumber(const std::string& text, unsigned long long max) {
  // strtoull would wrap a negative number to a huge positive one, and would read empty text as 0
  // with the end pointer already at the terminator, so both are refused first.
  if (text.empty() || text[0] == '-') return std::nullopt;
  // strtoull reports overflow only through errno and does not clear it on success, so an old error
  // has to be reset here.
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || value > max) return std::nullopt;
  return value;
}

// Reads two digits per byte without separators: "0AFF" gives 0x0A, 0xFF. Odd lengths are refused,
// and empty text gives an empty vector, which is a valid result.
std::optional<std::vector<std::uint8_t>> parseHex(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    // The prefix forces base 16; without it "10" would be read as ten and "0A" would fail.
    auto byte = parseNumber("0x" + text.substr(i, 2), 0xFF);
    if (!byte || !std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(*byte));
  }
  return bytes;
}

// Appends one element in little-endian order, as wide as its type. Returns false, with nothing
// written, when the text is empty or has anything left over after the number.
bool appendValue(ByteWriter& writer, CipDataTypeCode type, const std::string& text) {
  if (type == CIP_TYPE_REAL || type == CIP_TYPE_LREAL) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0') return false;
    if (type == CIP_TYPE_REAL) {
      const float single = static_cast<float>(value);
      std::uint32_t bits;
      // Copies the bit pattern; a cast to an integer would convert the value instead. 1.5 has to
      // go out as 0x3FC00000, not as 1.
      std::memcpy(&bits, &single, sizeof bits);
      writer.u32le(bits);
    } else {
      std::uint64_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      // Low half first, so that the two 32-bit writes together form one little-endian 64-bit
      // value.
      writer.u32le(static_cast<std::uint32_t>(bits));
      writer.u32le(static_cast<std::uint32_t>(bits >> 32));
    }
    return true;
  }
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (end == text.c_str() || *end != '\0' || errno != 0) return false;
  const auto bits = static_cast<std::uint64_t>(value);
  const std::size_t size = tagElementSize(type);
  // Sends the low bytes of the two's complement value, lowest first: -2 in a two-byte type becomes
  // FE FF.
  for (std::size_t i = 0; i < size; ++i) writer.u8(static_cast<std::uint8_t>(bits >> (8 * i)));
  return true;
}

// A controller STRING: every element holds the same text, its length as a DINT, the
// characters and zeros up to 88 bytes.
std::optional<TagDefinition> stringTag(TagDefinition tag, const std::string& text) {
  if (text.size() > CIP_STRING_CHARACTERS) return std::nullopt;
  tag.structureHandle = CIP_STRING_STRUCTURE_HANDLE;
  tag.structureSize = CIP_STRING_SIZE;
  ByteWriter element;
  element.u32le(static_cast<std::uint32_t>(text.size()));
  element.text(text);
  std::vector<std::uint8_t> one = element.take();
  one.resize(CIP_STRING_SIZE, 0);
  for (std::uint16_t i = 0; i < tag.elementCount; ++i)
    tag.values.insert(tag.values.end(), one.begin(), one.end());
  return tag;
}

// "STRUCT(1234)" with the hex bytes of one element, which every element holds.
std::optional<TagDefinition> structureTag(TagDefinition tag, const std::string& typeName,
                                          const std::string& hex) {
  if (typeName.back() != ')') return std::nullopt;
  auto handle = parseNumber("0x" + typeName.substr(7, typeName.size() - 8), 0xFFFF);
  auto one = parseHex(hex);
  if (!handle || !one || one->empty()) return std::nullopt;
  tag.structureHandle = static_cast<std::uint16_t>(*handle);
  tag.structureSize = one->size();
  for (std::uint16_t i = 0; i < tag.elementCount; ++i)
    tag.values.insert(tag.values.end(), one->begin(), one->end());
  return tag;
}

}  // namespace

// Width in bytes of one element, taken from the shared type table; a type the table does not have
// counts as one byte.
std::size_t tagElementSize(CipDataTypeCode type) {
  const CipDataType* row = cipDataTypeOf(static_cast<std::uint16_t>(type));
  return row ? row->width : 1;
}

std::size_t tagElementSize(const TagDefinition& tag) {
  return tag.structureSize != 0 ? tag.structureSize : tagElementSize(tag.type);
}

std::optional<ReplyCorruption> replyCorruptionFromName(const std::string& name) {
  for (const CorruptionRow& row : kCorruptions) {
    if (name == row.name) return row.corruption;
  }
  return std::nullopt;
}

std::optional<TagDefinition> parseTagDescription(const std::string& description) {
  // Name:TYPE[count]=v1,v2,...   ([count] and =values are optional)
  const auto colon = description.rfind(':', description.find('='));
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  TagDefinition tag;
  tag.name = description.substr(0, colon);
  std::string rest = description.substr(colon + 1);
  std::string values;
  if (const auto equals = rest.find('='); equals != std::string::npos) {
    values = rest.substr(equals + 1);
    rest.resize(equals);
  }
  std::string typeName = rest;
  if (const auto bracket = rest.find('['); bracket != std::string::npos) {
    if (rest.back() != ']') return std::nullopt;
    std::stringstream sizes(rest.substr(bracket + 1, rest.size() - bracket - 2));
    std::string size;
    std::uint64_t count = 1;
    while (std::getline(sizes, size, ',')) {
      auto dimension = parseNumber(size, 0xFFFF);
      if (!dimension || *dimension == 0) return std::nullopt;
      tag.dimensions.push_back(static_cast<std::uint32_t>(*dimension));
      count *= *dimension;
      if (count > 0xFFFF || tag.dimensions.size() > 3) return std::nullopt;
    }
    if (tag.dimensions.empty()) return std::nullopt;
    if (tag.dimensions.size() == 1) tag.dimensions.clear();
    tag.elementCount = static_cast<std::uint16_t>(count);
    typeName = rest.substr(0, bracket);
  }
  if (typeName == "STRING") return stringTag(std::move(tag), values);
  if (typeName.starts_with("STRUCT(")) return structureTag(std::move(tag), typeName, values);
  const CipDataType* type = cipDataTypeNamed(typeName.c_str());
  if (!type) return std::nullopt;
  tag.type = static_cast<CipDataTypeCode>(type->code);
  ByteWriter writer;
  std::stringstream list(values);
  std::string item;
  while (!values.empty() && std::getline(list, item, ',')) {
    if (!appendValue(writer, tag.type, item)) return std::nullopt;
  }
  tag.values = writer.take();
  const std::size_t size = tag.elementCount * tagElementSize(tag.type);
  if (tag.values.size() > size) return std::nullopt;
  tag.values.resize(size, 0);
  return tag;
}

// For example, "4/100/3:ro=0A00" describes class 4, instance 100, attribute 3 with the two bytes
// 0A 00, not settable.
std::optional<AttributeDefinition> parseAttributeDescription(const std::string& description) {
  // class/instance/attribute[:ro]=HEX
  const auto equals = description.find('=');
  if (equals == std::string::npos) return std::nullopt;
  std::string address = description.substr(0, equals);
  AttributeDefinition attribute;
  // The suffix has to come off before the split, or it would end up in the attribute number and
  // make it unreadable.
  if (address.size() > 3 && address.compare(address.size() - 3, 3, ":ro") == 0) {
    attribute.settable = false;
    address.resize(address.size() - 3);
  }
  std::stringstream parts(address);
  std::string part;
  std::vector<std::uint16_t> ids;
  while (std::getline(parts, part, '/')) {
    auto id = parseNumber(part, 0xFFFF);
    if (!id) return std::nullopt;
    ids.push_back(static_cast<std::uint16_t>(*id));
  }
  // Exactly three numbers are required, which also makes the indexing below valid.
  if (ids.size() != 3) return std::nullopt;
  auto value = parseHex(description.substr(equals + 1));
  if (!value) return std::nullopt;
  attribute.classId = ids[0];
  attribute.instanceId = ids[1];
  attribute.attributeId = ids[2];
  attribute.value = std::move(*value);
  return attribute;
}

std::string applyOptions(const std::vector<std::string>& arguments, SimulatorConfig& config) {
  auto number = [](const std::string& text, unsigned long long max, auto& target) {
    auto value = parseNumber(text, max);
    if (value) target = static_cast<std::remove_reference_t<decltype(target)>>(*value);
    return value.has_value();
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (auto handled = applyCommissioningOption(arguments, i, config.commissioning)) {
      if (!handled->empty()) return *handled;
      continue;
    }
    if (auto handled = applyTagDirectoryOption(arguments, i, config)) {
      if (!handled->empty()) return *handled;
      continue;
    }
    // Switches without a value.
    if (option == "--silent") { config.faults.silent = true; continue; }
    if (option == "--no-discovery") { config.udpPort.reset(); continue; }
    if (option == "--no-udp-discovery") {
      config.faults.silentOnUdp = true;
      continue;
    }
    if (option == "--keep-open") { config.faults.keepOpenAfterUnregister = true; continue; }
    if (option == "--close-after-error") { config.faults.closeAfterErrorStatus = true; continue; }
    if (option == "--refuse-multiple-service") { config.faults.refuseMultipleService = true; continue; }
    if (option == "--connected-only") {
      config.controller.connectedTagsOnly = true;
      continue;
    }
    if (option == "--no-route") {
      config.controller.route = eip::RoutePath{};
      continue;
    }
    if (option == "--no-large-forward-open") {
      config.controller.refuseLargeForwardOpen = true;
      continue;
    }
    if (option == "--stale-connected-answers") {
      config.controller.staleConnectedAnswers = true;
      continue;
    }
    if (i + 1 >= arguments.size()) return "missing value for " + option;
    const std::string& value = arguments[++i];
    bool ok = true;
    if (option == "--address") config.bindAddress = value;
    else if (option == "--tcp-port") ok = number(value, 0xFFFF, config.tcpPort);
    else if (option == "--udp-port") { std::uint16_t port = 0; ok = number(value, 0xFFFF, port); config.udpPort = port; }
    else if (option == "--advertise-address") config.advertisedAddress = value;
    else if (option == "--slot") {
      std::uint8_t slot = 0;
      ok = number(value, 0xFF, slot);
      config.controller.route = eip::RoutePath::slot(slot);
    } else if (option == "--route") {
      auto route = eip::RoutePath::parse(value);
      ok = route.has_value();
      if (ok) config.controller.route = *route;
    } else if (option == "--max-connection-size")
      ok = number(value, 0xFFFF, config.controller.maxConnectionSize);
    else if (option == "--max-connections")
      ok = number(value, 1024, config.controller.maxConnections);
    else if (option == "--connection-timeout-ms")
      ok = number(value, 3600000, config.controller.connectionTimeoutMilliseconds);
    else if (option == "--advertise-port") ok = number(value, 0xFFFF, config.advertisedPort);
    else if (option == "--vendor-id") ok = number(value, 0xFFFF, config.identity.vendorId);
    else if (option == "--device-type") ok = number(value, 0xFFFF, config.identity.deviceType);
    else if (option == "--product-code") ok = number(value, 0xFFFF, config.identity.productCode);
    else if (option == "--status") ok = number(value, 0xFFFF, config.identity.status);
    else if (option == "--serial") ok = number(value, 0xFFFFFFFF, config.identity.serialNumber);
    else if (option == "--product-name") { config.identity.productName = value; ok = value.size() <= 255; }
    else if (option == "--product-name-hex") {
      auto bytes = parseHex(value);
      ok = bytes && bytes->size() <= 255;
      if (ok) config.identity.productName.assign(bytes->begin(), bytes->end());
    } else if (option == "--identities") {
      ok = number(value, 100000, config.identitiesPerSearch) && config.identitiesPerSearch > 0;
    } else if (option == "--malformed-answers") ok = number(value, 100000, config.faults.malformedAnswers);
    else if (option == "--revision") {
      const auto dot = value.find('.');
      ok = dot != std::string::npos && number(value.substr(0, dot), 0xFF, config.identity.revisionMajor) &&
           number(value.substr(dot + 1), 0xFF, config.identity.revisionMinor);
    } else if (option == "--tag") {
      auto tag = parseTagDescription(value);
      if (tag) config.tags.push_back(std::move(*tag));
      ok = tag.has_value();
    } else if (option == "--attribute") {
      auto attribute = parseAttributeDescription(value);
      if (attribute) config.attributes.push_back(std::move(*attribute));
      ok = attribute.has_value();
    } else if (option == "--delay-ms") ok = number(value, 600000, config.faults.delayMilliseconds);
    else if (option == "--fault") {
      auto corruption = replyCorruptionFromName(value);
      if (corruption) config.faults.corruption = *corruption;
      ok = corruption.has_value();
    } else if (option == "--general-status") ok = number(value, 0xFF, config.faults.forcedGeneralStatus);
    else if (option == "--config") {
      std::string error = applyConfigFile(value, config);
      if (!error.empty()) return error;
    } else if (auto io = applyIoOption(option, value, config.io)) {
      if (!io->empty()) return *io;
    } else
      return "unknown option " + option;
    if (!ok) return "bad value for " + option + ": " + value;
  }
  return {};
}

// Collects the whole file first and applies it in one call, so an unreadable file changes nothing
// in the config.
std::string applyConfigFile(const std::string& path, SimulatorConfig& config) {
  std::ifstream file(path);
  if (!file) return "cannot open " + path;
  std::vector<std::string> arguments;
  std::string line;
  while (std::getline(file, line)) {
    // getline leaves the carriage return of files with Windows line ends, which would otherwise
    // become part of the value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto start = line.find_first_not_of(" \t");
    // Blank lines and lines whose first visible character is # are skipped; a # further along
    // belongs to the value.
    if (start == std::string::npos || line[start] == '#') continue;
    line.erase(0, start);
    // "name value": the value is the rest of the line, so names may hold spaces.
    const auto space = line.find(' ');
    // "product-name Pump 7" becomes "--product-name" and "Pump 7". A line without a space is
    // passed on as a name alone, which is how switches are written.
    arguments.push_back("--" + line.substr(0, space));
    if (space != std::string::npos) arguments.push_back(line.substr(line.find_first_not_of(' ', space)));
  }
  return applyOptions(arguments, config);
}

std::string usageText() {
  std::string typeNames;
  for (const CipDataType& type : cipDataTypes) typeNames += std::string(" ") + type.name;
  return "usage: eip_simulator [options]\n"
         "  --address A             loopback address for TCP (default 127.0.0.1)\n"
         "  --tcp-port N            TCP port (default 0: any free port)\n"
         "  --udp-port N            answer ListIdentity on this UDP port (0: any free port)\n"
         "  --no-discovery          no UDP socket (ListIdentity still answered on TCP)\n"
         "  --no-udp-discovery      drop ListIdentity datagrams unanswered, as a filter would\n"
         "  --advertise-address A   address given in ListIdentity answers (default: --address)\n"
         "  --advertise-port N      port given in ListIdentity answers (default: the TCP port)\n"
         "  --vendor-id N --device-type N --product-code N --revision M.m --status N --serial N\n"
         "  --product-name TEXT     --product-name-hex HEXBYTES for names of any bytes\n"
         "  --identities N          answer each search as N devices (serial numbers counting up)\n"
         "  --malformed-answers N   send N broken datagrams with every discovery answer\n"
         "  --tag NAME:TYPE[COUNT]=V1,V2     TYPE one of" +
         typeNames +
         "\n"
         "                          [D1,D2] or [D1,D2,D3]: an array of that many dimensions\n"
         "                          (Grid:INT[2,3] is read as Grid[1,2]); NAME may be a member\n"
         "                          (Motor.Speed, Motors[2].Speed) or scoped (Program:Main.Level)\n"
         "  --tag NAME:STRING[COUNT]=TEXT   controller STRING (length and 82 characters)\n"
         "  --tag NAME:STRUCT(HANDLE)[COUNT]=HEXBYTES  structure of that hex handle, one element's bytes\n"
         "                          reads longer than 480 bytes answer Partial transfer and go on\n"
         "                          with Read Tag Fragmented; Write Tag Fragmented is taken too\n"
         "  --attribute CLASS/INSTANCE/ATTRIBUTE[:ro]=HEXBYTES\n"
         "  --silent                never answer\n"
         "  --keep-open             after UnRegisterSession wait for the client to close\n"
         "  --close-after-error     close the connection after an answer with an error status\n"
         "  --refuse-multiple-service  answer the Multiple Service Packet with Service not supported\n"
         "  --slot N                the CPU is in slot N: routes other than 1,N are refused (0x01/0x0312)\n"
         "  --route PATH            the route the CPU is reached by (port,link pairs; default 1,0)\n"
         "  --no-route              no backplane: Unconnected Send refused, only direct requests\n"
         "  --connected-only        tag requests only on a connection (else Service not supported)\n"
         "  --no-large-forward-open answer Large Forward Open with Service not supported\n"
         "  --max-connection-size N largest connection size taken (default 4002; more: 0x01/0x0109)\n"
         "  --max-connections N     open connections at once (default 8; more: 0x01/0x0113)\n"
         "  --connection-timeout-ms N  a connection without a message for N ms is dropped\n"
         "                          (default: its RPI times its time-out multiplier)\n"
         "  --stale-connected-answers  send each connected answer after a copy of the last one\n"
         "  --delay-ms N            wait N ms before every answer\n"
         "  --fault KIND            truncated, lying-length, malformed-cpf, short-response,\n"
         "                          lying-additional-status, missing-data-item, wrong-session,\n"
         "                          encapsulation-status, wrong-service, repeated-answer\n"
         "  --general-status N      answer every CIP request with this general status\n"
         "  --config FILE           options from a file, one per line without the dashes\n" +
         tagDirectoryUsage() + commissioningUsage() + ioUsageText();
}

}  // namespace quillmar::simulator
