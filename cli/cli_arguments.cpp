// Reading quillmar-cli's command line into one command with its options.
#include "cli/cli_arguments.h"

#include <charconv>
#include <functional>
#include <map>
#include <string>

#include <arpa/inet.h>

#include "core/address_range.h"
#include "core/request_number_list.h"
#include "eip/library/api/cip_data_types.h"
#include "text/text_encoding.h"

namespace quillmar::cli {
namespace {

std::optional<std::uint64_t> ParseUnsigned(const std::string& text, std::uint64_t maximum) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > maximum) {
    return std::nullopt;
  }
  return value;
}

std::optional<CommandKind> CommandNamed(const std::string& name) {
  static const std::map<std::string, CommandKind> kCommands = {
      {"discover", CommandKind::kDiscover},
      {"read", CommandKind::kRead},
      {"write", CommandKind::kWrite},
      {"poll", CommandKind::kPoll},
  };
  const auto found = kCommands.find(name);
  if (found == kCommands.end()) return std::nullopt;
  return found->second;
}

struct OptionRule {
  bool takes_value;
  std::vector<CommandKind> commands;  // empty: every command
  std::function<std::string(const std::string& value, CliArguments& arguments)> apply;
};

std::string ApplyNumber(const std::string& name, const std::string& value, std::uint64_t maximum,
                        const std::function<void(std::uint64_t)>& store) {
  const auto number = ParseUnsigned(value, maximum);
  if (!number) return "--" + name + " takes a whole number up to " + std::to_string(maximum) + ", not '" + value + "'";
  store(*number);
  return {};
}

// The data types a written value may be stated as, by name in any case ("real", "REAL").
std::optional<std::uint16_t> StatedValueType(const std::string& name) {
  std::string upper;
  for (const char c : name) upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  constexpr std::uint16_t kStatable[] = {CIP_TYPE_BOOL, CIP_TYPE_SINT, CIP_TYPE_INT, CIP_TYPE_DINT,
                                         CIP_TYPE_REAL};
  for (const std::uint16_t code : kStatable) {
    if (const CipDataType* type = cipDataTypeOf(code); type != nullptr && upper == type->name) return code;
  }
  return std::nullopt;
}

// A route is "none" or port,link pairs with ports 1-65535 and link addresses of 1-255
// characters; the library reads the link addresses.
std::string ApplyRoute(const std::string& value, CliArguments& arguments) {
  const std::string refusal =
      "--route takes port,link pairs (\"1,3\", \"2,10.1.2.3,1,0\") or none, not '" + value + "'";
  if (value != "none") {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t comma; (comma = value.find(',', start)) != std::string::npos; start = comma + 1)
      parts.push_back(value.substr(start, comma - start));
    parts.push_back(value.substr(start));
    if (parts.size() % 2 != 0) return refusal;
    for (std::size_t i = 0; i < parts.size(); i += 2) {
      const auto port = ParseUnsigned(parts[i], 0xFFFF);
      if (!port || *port == 0 || parts[i + 1].empty() || parts[i + 1].size() > 255) return refusal;
    }
  }
  arguments.route = value;
  return {};
}

const std::map<std::string, OptionRule>& Rules() {
  using K = CommandKind;
  // One option a line (or a short block): the table reads as a list, which the formatter would
  // break up into a column of fragments.
  // clang-format off
  static const std::map<std::string, OptionRule> kRules = {
      {"help", {false, {}, [](const std::string&, CliArguments& a) { a.help = true; return std::string(); }}},
      {"format",
       {true, {}, [](const std::string& v, CliArguments& a) {
          if (v == "table") a.format = OutputFormat::kTable;
          else if (v == "csv") a.format = OutputFormat::kCsv;
          else if (v == "json") a.format = OutputFormat::kJson;
          else if (v == "jsonl") a.format = OutputFormat::kJsonLines;
          else if (v == "influx") a.format = OutputFormat::kInflux;
          else return "--format takes table, csv, json, jsonl or influx, not '" + v + "'";
          return std::string();
        }}},
      {"timeout",
       {true, {}, [](const std::string& v, CliArguments& a) {
          return ApplyNumber("timeout", v, 3600, [&](std::uint64_t n) { a.timeout_seconds = static_cast<std::uint32_t>(n); });
        }}},
      {"trace", {true, {}, [](const std::string& v, CliArguments& a) { a.trace_file = v; return std::string(); }}},
      {"broadcast",
       {true, {K::kDiscover}, [](const std::string& v, CliArguments& a) {
          in_addr address{};
          if (::inet_pton(AF_INET, v.c_str(), &address) != 1) {
            return "--broadcast takes an IPv4 address such as 192.168.1.255, not '" + v + "'";
          }
          a.broadcast = v;
          return std::string();
        }}},
      {"port",
       {true, {K::kDiscover}, [](const std::string& v, CliArguments& a) {
          return ApplyNumber("port", v, 65535, [&](std::uint64_t n) { a.discovery_port = static_cast<std::uint16_t>(n); });
        }}},
      {"service", {true, {K::kRead, K::kPoll, K::kWrite}, [](const std::string& v, CliArguments& a) { a.fields.service = v; return std::string(); }}},
      {"class", {true, {K::kRead, K::kPoll, K::kWrite}, [](const std::string& v, CliArguments& a) { a.fields.class_text = v; return std::string(); }}},
      {"instance", {true, {K::kRead, K::kPoll, K::kWrite}, [](const std::string& v, CliArguments& a) { a.fields.instance = v; return std::string(); }}},
      {"attribute", {true, {K::kRead, K::kPoll, K::kWrite}, [](const std::string& v, CliArguments& a) { a.fields.attribute = v; return std::string(); }}},
      {"tag", {true, {K::kRead, K::kPoll, K::kWrite}, [](const std::string& v, CliArguments& a) { a.fields.tag = v; return std::string(); }}},
      {"count", {true, {K::kRead, K::kPoll, K::kWrite}, [](const std::string& v, CliArguments& a) { a.fields.count = v; return std::string(); }}},
      {"value", {true, {K::kWrite}, [](const std::string& v, CliArguments& a) { a.value = v; return std::string(); }}},
      {"as",
       {true, {K::kWrite}, [](const std::string& v, CliArguments& a) {
          a.value_type.reset();
          if (v == "hex") a.notation = ValueNotation::kHex;
          else if (v == "dec") a.notation = ValueNotation::kDec;
          else if (v == "float") a.notation = ValueNotation::kFloat;
          else if (const auto type = StatedValueType(v)) {
            a.notation = ValueNotation::kTyped;
            a.value_type = *type;
          } else {
            return "--as takes hex, dec, float, bool, sint, int, dint or real, not '" + v + "'";
          }
          return std::string();
        }}},
      {"period",
       {true, {K::kPoll}, [](const std::string& v, CliArguments& a) {
          return ApplyNumber("period", v, 86400000, [&](std::uint64_t n) { a.period_milliseconds = static_cast<std::uint32_t>(n); });
        }}},
      {"cycles",
       {true, {K::kPoll}, [](const std::string& v, CliArguments& a) {
          return ApplyNumber("cycles", v, 4294967295u, [&](std::uint64_t n) { a.cycles = static_cast<std::uint32_t>(n); });
        }}},
      {"requests", {true, {K::kPoll}, [](const std::string& v, CliArguments& a) { a.requests_file = v; return std::string(); }}},
      {"workers",
       {true, {K::kPoll}, [](const std::string& v, CliArguments& a) {
          if (const auto n = ParseUnsigned(v, kMaxWorkers); n && *n > 0) {
            a.workers = static_cast<std::uint32_t>(*n);
            return std::string();
          }
          return "--workers takes a whole number from 1 to " + std::to_string(kMaxWorkers) + ", not '" + v + "'";
        }}},
      {"eds", {true, {K::kRead, K::kPoll, K::kWrite}, [](const std::string& v, CliArguments& a) { a.eds_file = v; return std::string(); }}},
      {"byte-order",
       {true, {K::kRead, K::kPoll, K::kWrite}, [](const std::string& v, CliArguments& a) {
          if (v == "cip") a.byte_order = EPathByteOrder::kCip;
          else if (v == "msb") a.byte_order = EPathByteOrder::kMostSignificantFirst;
          else return "--byte-order takes cip or msb, not '" + v + "'";
          return std::string();
        }}},
      {"keep-connection",
       {false, {K::kPoll}, [](const std::string&, CliArguments& a) { a.keep_connection = true; return std::string(); }}},
      {"no-combine",
       {false, {K::kRead, K::kWrite, K::kPoll}, [](const std::string&, CliArguments& a) { a.combine_reads = false; return std::string(); }}},
      {"route", {true, {K::kRead, K::kPoll, K::kWrite}, [](const std::string& v, CliArguments& a) { return ApplyRoute(v, a); }}},
      {"slot",
       {true, {K::kRead, K::kPoll, K::kWrite}, [](const std::string& v, CliArguments& a) {
          return ApplyNumber("slot", v, 255, [&](std::uint64_t n) { a.route = "1," + std::to_string(n); });
        }}},
      {"messaging",
       {true, {K::kRead, K::kPoll, K::kWrite}, [](const std::string& v, CliArguments& a) {
          if (v == "auto") a.messaging = 0;
          else if (v == "connected") a.messaging = 1;
          else if (v == "unconnected") a.messaging = 2;
          else return "--messaging takes auto, connected or unconnected, not '" + v + "'";
          return std::string();
        }}},
  };
  // clang-format on
  return kRules;
}

// The options of a search beyond the broadcast, kept apart from the table above.
const std::map<std::string, OptionRule>& UnicastSearchRules() {
  using K = CommandKind;
  static const std::map<std::string, OptionRule> kRules = {
      {"host",
       {true,
        {K::kDiscover},
        [](const std::string& v, CliArguments& a) {
          if (!ParseHostAndPort(v, cip::kEtherNetIpPort)) {
            return "--host takes a host name or IPv4 address with an optional :PORT, not '" + v + "'";
          }
          a.discover_hosts.push_back(v);
          return std::string();
        }}},
      {"range",
       {true,
        {K::kDiscover},
        [](const std::string& v, CliArguments& a) {
          const RangeReading reading = ParseAddressRange(v);
          switch (reading.problem) {
            case RangeProblem::kNone:
              break;
            case RangeProblem::kEmpty:
            case RangeProblem::kNotARange:
              return "--range takes A-B, A/N (CIDR) or one IPv4 address, not '" + v + "'";
            case RangeProblem::kReversed:
              return "--range '" + v + "' ends before it begins";
            case RangeProblem::kTooLarge:
              return "--range '" + v + "' holds more than " + std::to_string(MaxSearchRangeAddresses()) +
                     " addresses";
          }
          a.discover_range = v;
          return std::string();
        }}},
  };
  return kRules;
}

// The rule of an option, or null.
const OptionRule* FindRule(const std::string& name) {
  for (const auto* rules : {&Rules(), &UnicastSearchRules()}) {
    if (const auto found = rules->find(name); found != rules->end()) return &found->second;
  }
  return nullptr;
}

std::string CheckComplete(const CliArguments& a) {
  if (a.command == CommandKind::kDiscover &&
      (a.format == OutputFormat::kJsonLines || a.format == OutputFormat::kInflux)) {
    return "--format jsonl and influx carry values: they are for read, write and poll";
  }
  if (a.command == CommandKind::kDiscover || a.help) return {};
  if (a.requests_file) {
    // The file names the devices and their fields; it is read and checked when the poll starts.
    if (!a.hosts.empty()) return "give the devices either as arguments or in --requests, not both";
    if (a.fields.any())
      return "--requests gives each device its fields: no --class, --tag or other field with it";
    return {};
  }
  if (a.hosts.empty()) return "the command needs a device address (HOST or HOST:PORT)";
  if (const std::string error = CheckFields(a.fields, "--"); !error.empty()) return error;
  if (a.command == CommandKind::kWrite && !a.value) return "write needs --value";
  return CheckHosts(a.hosts);
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& words) {
  ParsedArguments parsed;
  CliArguments& arguments = parsed.arguments;
  std::size_t i = 0;
  // Options that need no command.
  if (!words.empty() && (words[0] == "--version" || words[0] == "-V")) {
    arguments.version = true;
    return parsed;
  }
  if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    arguments.help = true;
    return parsed;
  }
  const auto command = CommandNamed(words[0]);
  if (!command) {
    parsed.error = "unknown command '" + words[0] + "'";
    return parsed;
  }
  arguments.command = *command;
  ++i;
  for (; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "-h") {
      arguments.help = true;
      continue;
    }
    if (word.rfind("--", 0) != 0) {
      if (arguments.command == CommandKind::kDiscover ||
          (arguments.command != CommandKind::kPoll && !arguments.hosts.empty())) {
        parsed.error = "unexpected argument '" + word + "'";
        if (!arguments.hosts.empty()) parsed.error += " (only poll takes several devices)";
        return parsed;
      }
      HostRequest& target = arguments.hosts.emplace_back();
      parsed.error = ParseTarget(word, target);
      if (!parsed.error.empty()) return parsed;
      continue;
    }
    std::string name = word.substr(2);
    std::optional<std::string> value;
    if (const auto equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const OptionRule* rule = FindRule(name);
    if (rule == nullptr) {
      parsed.error = "unknown option '--" + name + "'";
      return parsed;
    }
    const auto& commands = rule->commands;
    if (!commands.empty() && std::find(commands.begin(), commands.end(), arguments.command) == commands.end()) {
      parsed.error = "option '--" + name + "' does not belong to this command";
      return parsed;
    }
    if (rule->takes_value && !value) {
      if (i + 1 >= words.size()) {
        parsed.error = "option '--" + name + "' needs a value";
        return parsed;
      }
      value = words[++i];
    } else if (!rule->takes_value && value) {
      parsed.error = "option '--" + name + "' takes no value";
      return parsed;
    }
    parsed.error = rule->apply(value.value_or(std::string()), arguments);
    if (!parsed.error.empty()) return parsed;
  }
  parsed.error = CheckComplete(arguments);
  for (HostRequest& host : arguments.hosts) host.fields = arguments.fields;
  return parsed;
}

std::string HostRequest::Label() const {
  return port == cip::kEtherNetIpPort ? host : host + ":" + std::to_string(port);
}

std::string ParseTarget(const std::string& target, HostRequest& request) {
  const auto colon = target.rfind(':');
  request.host = target.substr(0, colon);
  if (colon != std::string::npos) {
    const auto port = ParseUnsigned(target.substr(colon + 1), 65535);
    if (!port || *port == 0) return "not a port number in '" + target + "'";
    request.port = static_cast<std::uint16_t>(*port);
  }
  if (request.host.empty()) return "no device address in '" + target + "'";
  return {};
}

std::string CheckFields(const FieldOptions& a, const std::string& field_prefix) {
  const std::string p = field_prefix;
  const bool epath = a.class_text || a.instance || a.attribute || a.service;
  if (a.tag && epath)
    return "give either " + p + "tag or " + p + "class/" + p + "instance/" + p + "attribute, not both";
  if (!a.tag && !(a.class_text && a.instance && a.attribute)) {
    return "the command needs " + p + "class, " + p + "instance and " + p + "attribute, or " + p + "tag";
  }
  // The window reads a field up to the first text that is no number and says so; a command
  // line has no one to tell, so a field that does not read whole is refused.
  // Instance 0 addresses the class's own attributes, and attribute 0 is a CIP address as well;
  // CIP has no service 0 or class 0, and a count of 0 elements reads nothing.
  struct Field {
    const char* name;
    const std::optional<std::string>* text;
    NumberListMode mode;
  };
  const Field fields[] = {{"service", &a.service, NumberListMode::kNumbers},
                          {"class", &a.class_text, NumberListMode::kNumbers},
                          {"instance", &a.instance, NumberListMode::kNumbersWithZero},
                          {"attribute", &a.attribute, NumberListMode::kNumbersWithZero},
                          {"count", &a.count, NumberListMode::kNumbers}};
  for (const Field& field : fields) {
    if (!*field.text) continue;
    const std::string& text = **field.text;
    const std::u16string wide = DecodeUtf8(text);
    const FieldReading reading = CheckNumberField(wide, field.mode);
    switch (reading.kind) {
      case FieldReading::kWhole:
        break;
      case FieldReading::kEmpty:
        return p + field.name + " is empty";
      case FieldReading::kNoNumber:
      case FieldReading::kStopped:
        if (reading.stopped_at_zero)
          return p + field.name + " '" + text + "': " + field.name + " 0 cannot be asked";
        return p + field.name + " '" + text + "': '" + EncodeUtf8(reading.unread) +
               "' is not a number or range";
    }
  }
  return {};
}

std::string CheckHosts(const std::vector<HostRequest>& hosts) {
  if (hosts.empty()) return "the command needs a device address (HOST or HOST:PORT)";
  if (hosts.size() > kMaxHosts) {
    return std::to_string(hosts.size()) + " devices: a poll takes at most " + std::to_string(kMaxHosts);
  }
  // Two polls of one device would hold two connections to it and print its rows twice.
  std::map<std::pair<std::string, std::uint16_t>, std::size_t> seen;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const auto [at, fresh] = seen.emplace(std::make_pair(hosts[i].host, hosts[i].port), i);
    if (!fresh) return "the device " + hosts[i].Label() + " is named twice";
  }
  return {};
}

std::string UsageText(CommandKind command) {
  const std::string formats = "  --format table|csv|json   rows for people, in the value log's CSV layout, or typed JSON\n";
  const std::string value_formats =
      formats +
      "  --format jsonl            one JSON object per row, with its device, address, value and status\n"
      "  --format influx           line protocol: measurement quillmar, tags host, class, instance and\n"
      "                            attribute or tag, fields value and status, time in nanoseconds\n";
  const std::string combine =
      "  --no-combine              one request per address; by default a cycle's reads travel together\n"
      "                            in as few messages as fit where the device takes it\n";
  const std::string fields =
      "  --route PATH              port,link pairs to the CPU (\"1,3\", \"2,10.1.2.3,1,0\"), or none: no\n"
      "                            Unconnected Send (default: tags 1,0, EPath requests straight to the "
      "device)\n"
      "  --slot N                  the route 1,N\n"
      "  --messaging auto|connected|unconnected\n"
      "                            a class 3 connection never, always, or once the device refuses a\n"
      "                            tag request without one (auto, the default)\n"
      "  --class C --instance I --attribute A [--service S]\n"
      "                            an EPath request; each field takes lists and ranges (\"1,3,5-8\", hex "
      "\"0x64\")\n"
      "  --tag NAME[:N],... [--count N]\n"
      "                            a controller tag request; several tags separated by ',', each with\n"
      "                            its own element count after ':' (else --count, default 1)\n"
      "  --byte-order cip|msb      EPath values low byte first (CIP) or high byte first\n"
      "                            (default: the program's setting EPathByteOrder)\n"
      "  --timeout S               seconds to wait for each answer (default 10)\n"

      "  --trace FILE.pcapng       save every packet sent and received to FILE (pcapng)\n"
      "  --eds FILE                name the rows from this EDS file (default: the EDS folder's file for\n"
      "                            the device's vendor, product and major revision)\n";
  switch (command) {
    case CommandKind::kDiscover:
      return "usage: quillmar-cli discover [--broadcast ADDR | --host H[:P] ... | --range A-B|CIDR]\n"
             "       [--port P] [--timeout S] [--format F]\n"
             "Searches the network with a ListIdentity broadcast and prints one line per device.\n"
             "  --broadcast ADDR          where the search goes (default 255.255.255.255)\n"
             "  --host H[:P]              ask this host (name or IPv4 address) by unicast instead of the\n"
             "                            broadcast; repeatable; P defaults to --port\n"
             "  --range A-B | --range A/N ask every address of the range by unicast instead of the\n"
             "                            broadcast (at most 4096 addresses, 250 requests per second)\n"
             "  --port P                  UDP port of the search (default " +
             std::to_string(cip::kEtherNetIpPort) +
             ")\n"
             "  --timeout S               seconds to collect answers (default 2)\n"
             "  --trace FILE.pcapng       save every packet sent and received to FILE (pcapng)\n" +
             formats;
    case CommandKind::kRead:
      return "usage: quillmar-cli read HOST[:PORT] FIELDS [--no-combine] [--format F]\n"
             "Reads every address of the request once and prints a row for each.\n" +
             fields + combine + value_formats;
    case CommandKind::kWrite:
      return "usage: quillmar-cli write HOST[:PORT] FIELDS --value TEXT [--as NOTATION|TYPE] [--no-combine]\n"
             "       [--format F]\n"
             "Reads each address, writes the value to it, and reads it back. By default the value is a\n"
             "number of the tag's data type (5 on a REAL tag writes 5.0); an EPath row takes a decimal\n"
             "number as wide as its answer. Rows longer than 4 bytes take a hex dump with --as hex\n"
             "(\"01 02 03 ...\").\n" +
             fields +
             "  --value TEXT              the value to write\n"
             "  --as hex|dec|float        read the text as that column of an edited cell reads it\n"
             "  --as bool|sint|int|dint|real\n"
             "                            the value's data type: a tag must be of that type, an EPath\n"
             "                            row as wide as it\n" +
             combine + value_formats;
    case CommandKind::kPoll:
      return "usage: quillmar-cli poll HOST[:PORT]... FIELDS [--period MS] [--cycles N] [--keep-connection]\n"
             "       [--no-combine] [--workers N] [--format F]\n"
             "       quillmar-cli poll --requests FILE [OPTIONS]\n"
             "Reads the request cyclically and prints one block of rows per cycle. Several devices are read\n"
             "side by side, each over its own connection and at its own pace; a block is printed whole as\n"
             "soon as its cycle ends.\n" +
             fields +
             "  --requests FILE           the devices and their fields from a JSON file (at most 1 MiB):\n"
             "                            [{\"host\": \"192.168.1.20\", \"tag\": \"Speed\"},\n"
             "                             {\"host\": \"192.168.1.21:44818\", \"class\": \"0x64\",\n"
             "                              \"instance\": 1, \"attribute\": \"1-4\"}]\n"
             "  --workers N               devices read at the same time (default 32, at most 256); a device\n"
             "                            waiting for an answer holds up one worker, never the others\n" +
             "  --period MS               milliseconds from the end of one cycle to the next (default 1000)\n"
             "  --cycles N                stop after N cycles (default: until interrupted)\n"
             "  --keep-connection         keep one session open where the library offers it: from cycle to\n"
             "                            cycle at a period under 5000 ms, else for each cycle (also when\n"
             "                            there are more devices than workers)\n" +
             combine + value_formats;
    case CommandKind::kNone: break;
  }
  return "usage: quillmar-cli COMMAND [ARGUMENTS]\n"
         "Reads and writes CIP data of EtherNet/IP devices from the command line.\n\n"
         "Commands:\n"
         "  discover   find the devices on the network\n"
         "  read       read attributes or tags once\n"
         "  write      write a value and read it back\n"
         "  poll       read cyclically\n"
         "  io         open a class 1 I/O connection and watch its inputs\n\n"
         "quillmar-cli COMMAND --help shows the options of a command; --version the version.\n"
         "Exit status: 0 success, 1 a device or network failure, 2 a usage error.\n";
}

}  // namespace quillmar::cli
