// set-ip, reset, upload-eds and health: read the device, say what will be sent, send it when
// confirmed, and say what the device answered.
#include "cli/commissioning/device_commands.h"

#include <arpa/inet.h>

#include <charconv>
#include <filesystem>
#include <ostream>

#include "cli/cli_arguments.h"
#include "cli/cli_runner.h"
#include "cli/commissioning/command_words.h"
#include "cli/row_output.h"
#include "core/commissioning/device_eds_file.h"
#include "core/commissioning/device_health.h"
#include "core/commissioning/tcpip_configuration.h"
#include "core/eds_library.h"
#include "eip/access_library.h"
#include "eip/device_identity.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/codes/commissioning_codes.h"
#include "endpoint/ipv4_endpoint.h"
#include "text/text_encoding.h"

namespace quillmar::cli {
namespace {

constexpr std::uint32_t kDefaultTimeout = 5;

std::optional<std::uint32_t> Ipv4(const std::string& text) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
  return ntohl(address.s_addr);
}

std::optional<unsigned> Number(const std::string& text, unsigned maximum) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > maximum)
    return std::nullopt;
  return value;
}

// The device of a command: the library loaded, the record to send through.
struct Device {
  AccessLibrary library;
  std::unique_ptr<DeviceIdentity> record;
  std::string label;
  std::uint32_t timeout = kDefaultTimeout;
  std::uint16_t discovery_port = cip::kEtherNetIpPort;
  ServiceSender send;
};

// Reads HOST[:PORT], --timeout and --discovery-port, loads the library. Empty, or the usage
// error (prefixed "usage:") or device error.
std::string OpenDevice(const CommandWords& read, std::u16string_view folder, Device& device) {
  if (read.positional.size() != 1) return "usage:the command takes one HOST[:PORT]";
  HostRequest target;
  if (std::string error = ParseTarget(read.positional[0], target); !error.empty()) return "usage:" + error;
  if (const auto text = read.value("timeout")) {
    const auto seconds = Number(*text, 3600);
    if (!seconds || *seconds == 0) return "usage:--timeout takes seconds from 1 to 3600, not '" + *text + "'";
    device.timeout = *seconds;
  }
  if (const auto text = read.value("discovery-port")) {
    const auto port = Number(*text, 0xFFFF);
    if (!port) return "usage:--discovery-port takes a port number, not '" + *text + "'";
    device.discovery_port = static_cast<std::uint16_t>(*port);
  }
  if (!device.library.Load(folder)) return "the access library could not be loaded";
  if (!device.library.OffersServices()) return "the access library offers no generic service call";
  device.record = std::make_unique<DeviceIdentity>(&device.library);
  device.record->address = DecodeUtf8(target.host);
  device.record->port = target.port;
  device.label = target.Label();
  device.send = LibrarySender(device.library, *device.record, device.timeout);
  return {};
}

// Whether the device answers a unicast ListIdentity at `address` now.
bool AnswersAt(Device& device, const std::string& address) {
  std::vector<std::unique_ptr<DeviceIdentity>> found;
  return device.library.AskHost(DecodeUtf8(address), device.discovery_port, device.timeout, found) ==
         AccessLibrary::HostAnswer::kAnswered;
}

std::string ProductName(Device& device) {
  const ServiceAnswer answer =
      device.send(ServiceCall{cip::kGetAttributeSingle, cip::kIdentityClass, 1, 7, {}});
  if (!answer.ok || answer.data.empty()) return "(product name not read: " + AnswerReason(answer) + ")";
  const std::size_t length = std::min<std::size_t>(answer.data[0], answer.data.size() - 1);
  return std::string(answer.data.begin() + 1, answer.data.begin() + 1 + static_cast<std::ptrdiff_t>(length));
}

int SetIp(const CommandWords& read, Device& device, std::ostream& out, std::ostream& err) {
  TcpIpChange change;
  if (const auto method = read.value("config-control")) {
    if (*method == "static")
      change.method = ConfigurationMethod::kStatic;
    else if (*method == "bootp")
      change.method = ConfigurationMethod::kBootp;
    else if (*method == "dhcp")
      change.method = ConfigurationMethod::kDhcp;
    else {
      err << "quillmar-cli: --config-control takes static, bootp or dhcp, not '" << *method << "'\n";
      return kExitUsage;
    }
  }
  if (read.has("address") != read.has("gateway") ||
      ((read.has("dns") || read.has("domain")) && !read.has("address"))) {
    err << "quillmar-cli: --address and --gateway go together (--dns and --domain with them)\n";
    return kExitUsage;
  }
  if (const auto address = read.value("address")) {
    InterfaceConfiguration configuration;
    const std::size_t slash = address->find('/');
    const auto ip = Ipv4(address->substr(0, slash));
    const unsigned prefix =
        slash == std::string::npos ? 0 : Number(address->substr(slash + 1), 32).value_or(0);
    const auto gateway = Ipv4(*read.value("gateway"));
    if (!ip || prefix == 0 || !gateway) {
      err << "quillmar-cli: --address takes A/PREFIX (192.0.2.10/24) and --gateway an IPv4 address\n";
      return kExitUsage;
    }
    configuration.address = *ip;
    configuration.mask = prefix == 32 ? 0xFFFFFFFF : ~((1u << (32 - prefix)) - 1);
    configuration.gateway = *gateway;
    if (const auto dns = read.value("dns")) {
      const std::size_t comma = dns->find(',');
      const auto first = Ipv4(dns->substr(0, comma));
      const auto second =
          comma == std::string::npos ? std::optional<std::uint32_t>(0) : Ipv4(dns->substr(comma + 1));
      if (!first || !second) {
        err << "quillmar-cli: --dns takes one or two IPv4 addresses D1[,D2]\n";
        return kExitUsage;
      }
      configuration.name_server = *first;
      configuration.name_server_2 = *second;
    }
    configuration.domain = read.value("domain").value_or("");
    if (configuration.domain.size() > 48) {
      err << "quillmar-cli: --domain takes at most 48 characters\n";
      return kExitUsage;
    }
    change.configuration = configuration;
  }
  if (const auto name = read.value("host-name")) {
    if (name->size() > 64) {
      err << "quillmar-cli: --host-name takes at most 64 characters\n";
      return kExitUsage;
    }
    change.host_name = *name;
  }
  if (change.empty()) {
    err << "quillmar-cli: set-ip needs --config-control, --address with --gateway, or --host-name\n";
    return kExitUsage;
  }

  std::string why;
  const auto current = ReadTcpIpInterface(device.send, why);
  if (!current) {
    err << "quillmar-cli: " << device.label << ": the TCP/IP Interface object could not be read: " << why
        << "\n";
    return kExitDeviceFailure;
  }
  const TcpIpPlan plan = PlanTcpIpChange(*current, change);
  if (!plan.refusal.empty()) {
    err << "quillmar-cli: " << device.label << ": " << plan.refusal << "; nothing was sent\n";
    return kExitDeviceFailure;
  }
  out << "Set on " << device.label << " (TCP/IP Interface, class 0xF5, instance 1):\n";
  for (const TcpIpStep& step : plan.steps)
    out << "  attribute " << step.attribute << ", " << step.shown << "\n";
  if (plan.needs_reset) out << "The device takes a new configuration only after a reset.\n";
  if (!read.has("yes")) {
    out << "Nothing was sent: add --yes to send it.\n";
    return kExitDeviceFailure;
  }
  const auto results = ApplyTcpIpPlan(device.send, plan);
  bool all = results.size() == plan.steps.size();
  for (const TcpIpStepResult& result : results) {
    out << "  attribute " << result.step->attribute << ": " << AnswerReason(result.answer)
        << (result.undone ? " (set back to its previous value)" : "") << "\n";
    all = all && result.answer.ok;
  }
  if (!all) {
    err << "quillmar-cli: " << device.label << " refused a value; the values before it were set back\n";
    return kExitDeviceFailure;
  }
  if (change.configuration && !plan.needs_reset) {
    const std::string address = FormatIpv4(change.configuration->address);
    out << (AnswersAt(device, address) ? "The device answers at " + address
                                       : "No device answers at " + address + " yet")
        << "\n";
  }
  return kExitSuccess;
}

int Reset(const CommandWords& read, Device& device, std::ostream& out, std::ostream& err) {
  unsigned type = 0;
  if (const auto text = read.value("type")) {
    const auto number = Number(*text, 2);
    if (!number) {
      err << "quillmar-cli: --type takes 0, 1 or 2, not '" << *text << "'\n";
      return kExitUsage;
    }
    type = *number;
  }
  static const char* const kMeanings[] = {"as if the power were cycled", "back to the factory's defaults",
                                          "back to the factory's defaults, keeping its network settings"};
  out << "Reset type " << type << " (" << kMeanings[type] << ") of \"" << ProductName(device) << "\" at "
      << device.label << "\n";
  if (!read.has("yes")) {
    out << "Nothing was sent: add --yes to reset it.\n";
    return kExitDeviceFailure;
  }
  const ServiceAnswer answer = device.send(ServiceCall{
      cip::kResetService, cip::kIdentityClass, 1, std::nullopt, {static_cast<std::uint8_t>(type)}});
  out << "Reset: " << AnswerReason(answer) << "\n";
  if (!answer.ok) return kExitDeviceFailure;
  const std::string host = EncodeUtf8(device.record->address);
  out << (AnswersAt(device, host) ? "The device answers again at " + host : "No answer at " + host + " yet")
      << "\n";
  return kExitSuccess;
}

int Health(const CommandWords& read, Device& device, std::ostream& out, std::ostream& err) {
  const std::string format = read.value("format").value_or("table");
  if (format != "table" && format != "json") {
    err << "quillmar-cli: --format takes table or json, not '" << format << "'\n";
    return kExitUsage;
  }
  const std::vector<HealthValue> values = ReadDeviceHealth(device.send);
  if (format == "json") {
    out << "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
      const HealthValue& v = values[i];
      out << (i ? "," : "") << "\n  {\"group\":" << JsonString(v.group) << ",\"name\":" << JsonString(v.name)
          << ",\"value\":" << JsonString(v.text);
      if (v.number) out << ",\"number\":" << *v.number;
      out << "}";
    }
    out << "\n]\n";
  } else {
    for (const HealthValue& v : values) {
      std::string label = v.group + " / " + v.name;
      label.resize(std::max<std::size_t>(label.size() + 1, 52), ' ');
      out << label << v.text << "\n";
    }
  }
  const bool identity_read = !values.empty() && values[0].text.rfind("0x", 0) == 0;
  return identity_read ? kExitSuccess : kExitDeviceFailure;
}

int UploadEds(const CommandWords& read, Device& device, std::ostream& out, std::ostream& err) {
  const std::filesystem::path folder =
      read.value("to") ? std::filesystem::path(*read.value("to"))
                       : std::filesystem::path(std::u16string(EdsLibrary::DefaultFolder().view()));
  const SavedDeviceEds saved = SaveDeviceEds(device.send, folder);
  if (!saved.path) {
    err << "quillmar-cli: " << device.label << ": " << saved.error << "\n";
    return kExitDeviceFailure;
  }
  out << "The device's EDS file (" << saved.size << " bytes) is " << saved.path->string() << "\n";
  return kExitSuccess;
}

}  // namespace

bool IsDeviceCommand(const std::string& name) {
  return name == "set-ip" || name == "reset" || name == "upload-eds" || name == "health";
}

std::string DeviceCommandUsage(const std::string& name) {
  if (name == "set-ip") {
    return "usage: quillmar-cli set-ip HOST [--config-control static|bootp|dhcp] [--address A/PREFIX "
           "--gateway G\n"
           "                        [--dns D1[,D2]] [--domain NAME]] [--host-name NAME] [--yes]\n"
           "  Without --yes it shows what it would send and exits 1; exit 0 only when every value was "
           "accepted.\n";
  }
  if (name == "reset") return "usage: quillmar-cli reset HOST [--type 0|1|2] [--yes]\n";
  if (name == "upload-eds")
    return "usage: quillmar-cli upload-eds HOST [--to DIR]   (default: the EDS folder)\n";
  return "usage: quillmar-cli health HOST [--format table|json]\n";
}

int RunDeviceCommand(const std::string& name, const std::vector<std::string>& words,
                     std::u16string_view library_folder, std::ostream& out, std::ostream& err) {
  std::set<std::string> valued = {"timeout", "discovery-port"};
  std::set<std::string> flags = {"help"};
  if (name == "set-ip") {
    valued.insert({"config-control", "address", "gateway", "dns", "domain", "host-name"});
    flags.insert("yes");
  } else if (name == "reset") {
    valued.insert("type");
    flags.insert("yes");
  } else if (name == "upload-eds") {
    valued.insert("to");
  } else {
    valued.insert("format");
  }
  const CommandWords read = ReadCommandWords(words, flags, valued);
  if (read.has("help")) {
    out << DeviceCommandUsage(name);
    return kExitSuccess;
  }
  Device device;
  std::string error = read.error.empty() ? OpenDevice(read, library_folder, device) : "usage:" + read.error;
  if (error.rfind("usage:", 0) == 0) {
    err << "quillmar-cli: " << error.substr(6) << "\n" << DeviceCommandUsage(name);
    return kExitUsage;
  }
  if (!error.empty()) {
    err << "quillmar-cli: " << error << "\n";
    return kExitDeviceFailure;
  }
  int status = kExitSuccess;
  if (name == "set-ip")
    status = SetIp(read, device, out, err);
  else if (name == "reset")
    status = Reset(read, device, out, err);
  else if (name == "upload-eds")
    status = UploadEds(read, device, out, err);
  else
    status = Health(read, device, out, err);
  device.library.Unload();
  return status;
}

}  // namespace quillmar::cli
