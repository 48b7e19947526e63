// Reading, describing and changing a device's TCP/IP Interface object.
#include "core/commissioning/tcpip_configuration.h"

#include <cstdio>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/codes/commissioning_codes.h"
#include "endpoint/ipv4_endpoint.h"
#include "text/hex_text.h"

namespace quillmar {
namespace {

std::string Dotted(std::uint32_t address) { return FormatIpv4(address); }

std::string Hex32(std::uint32_t value) { return HexText(value, 8); }

void WriteString(ByteWriter& writer, const std::string& text) {
  writer.u16le(static_cast<std::uint16_t>(text.size()));
  writer.text(text);
  if (text.size() % 2 != 0) writer.u8(0);
}

std::optional<std::string> ReadString(ByteReader& reader) {
  const std::uint16_t length = reader.u16le();
  const auto bytes = reader.bytes(length);
  if (!reader.ok()) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

ServiceAnswer GetAttribute(const ServiceSender& send, std::uint16_t attribute) {
  return send(ServiceCall{cip::kGetAttributeSingle, cip::kTcpIpInterfaceClass, 1, attribute, {}});
}

std::optional<std::uint32_t> Dword(const ServiceAnswer& answer) {
  if (!answer.ok) return std::nullopt;
  ByteReader reader(answer.data);
  const std::uint32_t value = reader.u32le();
  if (!reader.ok()) return std::nullopt;
  return value;
}

std::vector<std::uint8_t> DwordBytes(std::uint32_t value) {
  ByteWriter writer;
  writer.u32le(value);
  return writer.take();
}

std::string JoinFlags(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined.empty() ? "none" : joined;
}

}  // namespace

const char* MethodName(ConfigurationMethod method) {
  switch (method) {
    case ConfigurationMethod::kStatic:
      return "static";
    case ConfigurationMethod::kBootp:
      return "BOOTP";
    case ConfigurationMethod::kDhcp:
      return "DHCP";
  }
  return "?";
}

std::vector<std::uint8_t> EncodeInterfaceConfiguration(const InterfaceConfiguration& configuration) {
  ByteWriter writer;
  writer.u32le(configuration.address);
  writer.u32le(configuration.mask);
  writer.u32le(configuration.gateway);
  writer.u32le(configuration.name_server);
  writer.u32le(configuration.name_server_2);
  WriteString(writer, configuration.domain);
  return writer.take();
}

std::vector<std::uint8_t> EncodeHostName(const std::string& host_name) {
  ByteWriter writer;
  WriteString(writer, host_name);
  return writer.take();
}

std::optional<TcpIpInterface> ReadTcpIpInterface(const ServiceSender& send, std::string& why) {
  TcpIpInterface tcpip;
  const ServiceAnswer status = GetAttribute(send, cip::kTcpIpStatus);
  const auto status_value = Dword(status);
  if (!status_value) {
    why = status.ok ? "the status attribute is shorter than 4 bytes" : AnswerReason(status);
    return std::nullopt;
  }
  tcpip.status = *status_value;
  const auto note = [&](std::uint16_t attribute, const ServiceAnswer& answer) {
    tcpip.unread.push_back(std::to_string(attribute) + ": " +
                           (answer.ok ? std::string("the answer is cut short") : AnswerReason(answer)));
  };
  for (const std::uint16_t attribute :
       {cip::kTcpIpConfigurationCapability, cip::kTcpIpConfigurationControl}) {
    const ServiceAnswer answer = GetAttribute(send, attribute);
    const auto value = Dword(answer);
    if (!value) {
      note(attribute, answer);
      continue;
    }
    (attribute == cip::kTcpIpConfigurationCapability ? tcpip.capability : tcpip.control) = *value;
  }
  const ServiceAnswer configuration = GetAttribute(send, cip::kTcpIpInterfaceConfiguration);
  ByteReader reader(configuration.data);
  tcpip.configuration.address = reader.u32le();
  tcpip.configuration.mask = reader.u32le();
  tcpip.configuration.gateway = reader.u32le();
  tcpip.configuration.name_server = reader.u32le();
  tcpip.configuration.name_server_2 = reader.u32le();
  const auto domain = ReadString(reader);
  if (!configuration.ok || !domain) {
    tcpip.configuration = {};
    note(cip::kTcpIpInterfaceConfiguration, configuration);
  } else {
    tcpip.configuration.domain = *domain;
  }
  const ServiceAnswer host = GetAttribute(send, cip::kTcpIpHostName);
  ByteReader host_reader(host.data);
  const auto host_name = ReadString(host_reader);
  if (!host.ok || !host_name) {
    note(cip::kTcpIpHostName, host);
  } else {
    tcpip.host_name = *host_name;
  }
  return tcpip;
}

std::vector<std::pair<std::string, std::string>> DescribeTcpIpInterface(const TcpIpInterface& tcpip) {
  static const char* const kSources[] = {"not configured", "from BOOTP, DHCP or stored values",
                                         "from hardware switches"};
  const std::uint32_t source = tcpip.status & cip::kStatusConfigurationMask;
  std::string status =
      Hex32(tcpip.status) + " (configuration " + (source < 3 ? kSources[source] : "reserved");
  if (tcpip.status & cip::kStatusConfigurationPending) status += ", a new configuration waits for a reset";
  status += ")";

  std::vector<std::string> offered;
  if (tcpip.capability & cip::kCapabilityBootpClient) offered.push_back("BOOTP client");
  if (tcpip.capability & cip::kCapabilityDnsClient) offered.push_back("DNS client");
  if (tcpip.capability & cip::kCapabilityDhcpClient) offered.push_back("DHCP client");
  if (tcpip.capability & cip::kCapabilityConfigurationSettable) offered.push_back("configuration settable");
  if (tcpip.capability & cip::kCapabilityChangeNeedsReset) offered.push_back("a change needs a reset");

  const std::uint32_t method = tcpip.control & cip::kConfigurationMethodMask;
  std::string control = Hex32(tcpip.control) + " (" +
                        (method <= 2 ? std::string(MethodName(static_cast<ConfigurationMethod>(method)))
                                     : "method " + std::to_string(method)) +
                        ((tcpip.control & 0x10) ? ", DNS enabled" : "") + ")";
  const InterfaceConfiguration& c = tcpip.configuration;
  return {
      {"Status", status},
      {"Configuration capability", Hex32(tcpip.capability) + " (" + JoinFlags(offered) + ")"},
      {"Configuration control", control},
      {"IP address", Dotted(c.address)},
      {"Network mask", Dotted(c.mask)},
      {"Gateway", Dotted(c.gateway)},
      {"Name server", Dotted(c.name_server)},
      {"Name server 2", Dotted(c.name_server_2)},
      {"Domain name", c.domain},
      {"Host name", tcpip.host_name},
  };
}

TcpIpPlan PlanTcpIpChange(const TcpIpInterface& current, const TcpIpChange& change) {
  TcpIpPlan plan;
  plan.needs_reset = (current.capability & cip::kCapabilityChangeNeedsReset) != 0;
  if (change.empty()) {
    plan.refusal = "nothing to change";
    return plan;
  }
  if ((current.capability & cip::kCapabilityConfigurationSettable) == 0) {
    plan.refusal = "the device says its interface configuration is not settable (capability bit 4 is clear)";
    return plan;
  }
  if (change.method) {
    const bool offered =
        *change.method == ConfigurationMethod::kStatic ||
        (*change.method == ConfigurationMethod::kBootp &&
         (current.capability & cip::kCapabilityBootpClient)) ||
        (*change.method == ConfigurationMethod::kDhcp && (current.capability & cip::kCapabilityDhcpClient));
    if (!offered) {
      plan.refusal = std::string("the device offers no ") + MethodName(*change.method) + " client";
      return plan;
    }
    const std::uint32_t control =
        (current.control & ~cip::kConfigurationMethodMask) | static_cast<std::uint32_t>(*change.method);
    plan.steps.push_back({cip::kTcpIpConfigurationControl, DwordBytes(control), DwordBytes(current.control),
                          std::string("configuration control: ") + MethodName(*change.method)});
  }
  if (change.configuration) {
    const InterfaceConfiguration& c = *change.configuration;
    std::string shown = "interface configuration: " + Dotted(c.address) + " mask " + Dotted(c.mask) +
                        " gateway " + Dotted(c.gateway);
    if (c.name_server) shown += " name server " + Dotted(c.name_server);
    if (c.name_server_2) shown += ", " + Dotted(c.name_server_2);
    if (!c.domain.empty()) shown += " domain " + c.domain;
    plan.steps.push_back({cip::kTcpIpInterfaceConfiguration, EncodeInterfaceConfiguration(c),
                          EncodeInterfaceConfiguration(current.configuration), shown});
  }
  if (change.host_name) {
    plan.steps.push_back({cip::kTcpIpHostName, EncodeHostName(*change.host_name),
                          EncodeHostName(current.host_name), "host name: " + *change.host_name});
  }
  return plan;
}

std::vector<TcpIpStepResult> ApplyTcpIpPlan(const ServiceSender& send, const TcpIpPlan& plan) {
  std::vector<TcpIpStepResult> results;
  for (const TcpIpStep& step : plan.steps) {
    TcpIpStepResult result{
        &step,
        send(ServiceCall{cip::kSetAttributeSingle, cip::kTcpIpInterfaceClass, 1, step.attribute, step.value}),
        false};
    const bool accepted = result.answer.ok;
    results.push_back(std::move(result));
    if (accepted) continue;
    for (std::size_t i = 0; i + 1 < results.size(); ++i) {
      const TcpIpStep& done = *results[i].step;
      results[i].undone = send(ServiceCall{cip::kSetAttributeSingle, cip::kTcpIpInterfaceClass, 1,
                                           done.attribute, done.previous})
                              .ok;
    }
    break;
  }
  return results;
}

}  // namespace quillmar
