// The TCP/IP Interface object of a device: reading attributes 1-3, 5, 6 with their meanings, and
// setting configuration control, interface configuration and host name as one confirmed step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/commissioning/service_answer.h"

namespace quillmar {

struct InterfaceConfiguration {
  std::uint32_t address = 0;  // host byte order; CIP carries each as a UDINT
  std::uint32_t mask = 0;
  std::uint32_t gateway = 0;
  std::uint32_t name_server = 0;
  std::uint32_t name_server_2 = 0;
  std::string domain;

  bool operator==(const InterfaceConfiguration&) const = default;
};

struct TcpIpInterface {
  std::uint32_t status = 0;
  std::uint32_t capability = 0;
  std::uint32_t control = 0;
  InterfaceConfiguration configuration;
  std::string host_name;
  // Attributes that could not be read, each with its reason ("6: 0x14 Attribute not supported").
  std::vector<std::string> unread;
};

// Reads attributes 1, 2, 3, 5 and 6; none when not even the status could be read (with why).
std::optional<TcpIpInterface> ReadTcpIpInterface(const ServiceSender& send, std::string& why);

// "Attribute: value (meaning)" lines in the order of the attributes.
std::vector<std::pair<std::string, std::string>> DescribeTcpIpInterface(const TcpIpInterface& tcpip);

enum class ConfigurationMethod { kStatic = 0, kBootp = 1, kDhcp = 2 };
const char* MethodName(ConfigurationMethod method);

struct TcpIpChange {
  std::optional<ConfigurationMethod> method;
  std::optional<InterfaceConfiguration> configuration;
  std::optional<std::string> host_name;

  bool empty() const { return !method && !configuration && !host_name; }
};

// One Set Attribute Single of a change.
struct TcpIpStep {
  std::uint16_t attribute = 0;
  std::vector<std::uint8_t> value;
  std::vector<std::uint8_t> previous;  // the value read before: what undoes this step
  std::string shown;                   // what is set, as the user reads it
};

struct TcpIpPlan {
  std::vector<TcpIpStep> steps;
  std::string refusal;  // why the change cannot be sent at all (capability bits), or empty
  bool needs_reset = false;
};

// The steps of `change` for a device whose interface reads `current`: configuration control
// first keeps its other bits (DNS enable) and changes only the method; the interface
// configuration (attribute 5) and the host name (6) follow. Refused without a step when the
// device says its configuration is not settable, or does not offer the method asked for.
TcpIpPlan PlanTcpIpChange(const TcpIpInterface& current, const TcpIpChange& change);

struct TcpIpStepResult {
  const TcpIpStep* step = nullptr;
  ServiceAnswer answer;
  bool undone = false;  // accepted, then set back because a later step was refused
};

// Sends the steps in order and stops at the first that the device refuses or leaves
// unanswered; the steps accepted before it are set back to their previous values, so that a
// refused value leaves the device as it was. One result per step sent.
std::vector<TcpIpStepResult> ApplyTcpIpPlan(const ServiceSender& send, const TcpIpPlan& plan);

// The value of attribute 5 / 6 as sent (STRINGs padded to an even length).
std::vector<std::uint8_t> EncodeInterfaceConfiguration(const InterfaceConfiguration& configuration);
std::vector<std::uint8_t> EncodeHostName(const std::string& host_name);

}  // namespace quillmar
