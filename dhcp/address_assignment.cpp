// Reading and holding the user's MAC-to-address assignments.
#include "dhcp/address_assignment.h"
#include "endpoint/ipv4_endpoint.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdio>

namespace quillmar::dhcp {
namespace {

std::optional<std::uint32_t> ParseIpv4(const std::string& text) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
  return ntohl(address.s_addr);
}

std::optional<MacAddress> ParseMac(const std::string& text) {
  MacAddress mac{};
  if (text.size() != 17) return std::nullopt;
  for (std::size_t i = 0; i < mac.size(); ++i) {
    const char* begin = text.data() + i * 3;
    if (i > 0 && begin[-1] != ':' && begin[-1] != '-') return std::nullopt;
    const auto [end, error] = std::from_chars(begin, begin + 2, mac[i], 16);
    if (error != std::errc() || end != begin + 2) return std::nullopt;
  }
  return mac;
}

bool IsHostAddress(std::uint32_t address, std::uint8_t prefix) {
  const std::uint8_t first = static_cast<std::uint8_t>(address >> 24);
  if (address == 0 || first == 127 || first >= 224) return false;
  if (prefix >= 31) return true;  // a point-to-point subnet has no subnet or broadcast address
  const std::uint32_t host = address & ~PrefixMask(prefix);
  return host != 0 && host != ~PrefixMask(prefix);
}

}  // namespace

std::string MacText(const MacAddress& mac) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
                mac[5]);
  return text;
}

std::string Ipv4Text(std::uint32_t address) {
  return FormatIpv4(address);
}

std::uint32_t PrefixMask(std::uint8_t prefix) {
  if (prefix == 0) return 0;
  if (prefix >= 32) return 0xFFFFFFFF;
  return ~((std::uint32_t{1} << (32 - prefix)) - 1);
}

AssignmentParse ParseAssignment(const std::string& text) {
  const auto refuse = [&](const std::string& why) {
    return AssignmentParse{std::nullopt, "'" + text + "': " + why};
  };
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) return refuse("expected MAC=ADDRESS/PREFIX[,GATEWAY[,DNS]]");
  const auto mac = ParseMac(text.substr(0, equals));
  if (!mac) return refuse("the MAC address takes six hexadecimal bytes such as 02:00:5e:10:00:01");

  std::vector<std::string> parts;
  std::string rest = text.substr(equals + 1);
  for (std::size_t comma; (comma = rest.find(',')) != std::string::npos; rest.erase(0, comma + 1)) {
    parts.push_back(rest.substr(0, comma));
  }
  parts.push_back(rest);
  if (parts.size() > 3) return refuse("at most an address, a gateway and a name server");

  const std::size_t slash = parts[0].find('/');
  if (slash == std::string::npos) return refuse("the address needs its prefix length, as in 192.0.2.10/24");
  AddressAssignment assignment;
  assignment.mac = *mac;
  const auto address = ParseIpv4(parts[0].substr(0, slash));
  const std::string prefix_text = parts[0].substr(slash + 1);
  unsigned prefix = 0;
  const auto [end, error] =
      std::from_chars(prefix_text.data(), prefix_text.data() + prefix_text.size(), prefix);
  if (!address) return refuse("'" + parts[0].substr(0, slash) + "' is not an IPv4 address");
  if (prefix_text.empty() || error != std::errc() || end != prefix_text.data() + prefix_text.size() ||
      prefix < 1 || prefix > 32) {
    return refuse("the prefix length is a number from 1 to 32");
  }
  assignment.address = *address;
  assignment.prefix = static_cast<std::uint8_t>(prefix);
  if (!IsHostAddress(assignment.address, assignment.prefix)) {
    return refuse(Ipv4Text(assignment.address) + "/" + prefix_text + " is not an address a device can hold");
  }
  if (parts.size() > 1 && !parts[1].empty()) {
    const auto gateway = ParseIpv4(parts[1]);
    if (!gateway) return refuse("'" + parts[1] + "' is not an IPv4 address");
    if ((*gateway & assignment.mask()) != (assignment.address & assignment.mask()) ||
        *gateway == assignment.address) {
      return refuse("the gateway " + parts[1] + " is not another address of the device's subnet");
    }
    assignment.gateway = gateway;
  }
  if (parts.size() > 2) {
    const auto dns = ParseIpv4(parts[2]);
    if (!dns || *dns == 0) return refuse("'" + parts[2] + "' is not an IPv4 address");
    assignment.dns = dns;
  }
  return {assignment, {}};
}

std::string AssignmentTable::Add(const AddressAssignment& assignment) {
  for (const AddressAssignment& held : assignments_) {
    if (held.mac == assignment.mac) return MacText(assignment.mac) + " is assigned twice";
    if (held.address == assignment.address) {
      return Ipv4Text(assignment.address) + " is assigned to both " + MacText(held.mac) + " and " +
             MacText(assignment.mac);
    }
  }
  assignments_.push_back(assignment);
  return {};
}

const AddressAssignment* AssignmentTable::Find(const MacAddress& mac) const {
  for (const AddressAssignment& held : assignments_) {
    if (held.mac == mac) return &held;
  }
  return nullptr;
}

}  // namespace quillmar::dhcp
