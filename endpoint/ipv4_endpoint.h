// IPv4 addresses and endpoints as text and as host-order numbers: the one reader and writer of both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmar {

// Dotted-decimal text to a host-order address: exactly four decimal parts of 0..255, no
// leading zeros, nothing before or after. Host names, short forms ("10.1") and octal or
// hexadecimal parts are refused, so nothing that a resolver would read differently gets in.
inline std::optional<std::uint32_t> ParseIpv4(std::string_view text) {
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    unsigned value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[digits] - '0');
      if (++digits > 3 || value > 255) return std::nullopt;
    }
    if (digits == 0 || (digits > 1 && text.front() == '0')) return std::nullopt;
    address = address << 8 | value;
    text.remove_prefix(digits);
  }
  if (!text.empty()) return std::nullopt;
  return address;
}

inline std::optional<std::uint32_t> ParseIpv4(const char* text) {
  if (text == nullptr) return std::nullopt;
  return ParseIpv4(std::string_view(text));
}

inline std::string FormatIpv4(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// True for an address that names one host: not 0.0.0.0/8 ("this network", which a connect
// turns into the local machine), not multicast (224/4), not reserved (240/4) and not the
// limited broadcast 255.255.255.255. Loopback counts: it is a host, our own.
inline bool IsUnicastHostAddress(std::uint32_t address) {
  const std::uint32_t firstOctet = address >> 24;
  return firstOctet != 0 && firstOctet < 224;
}

// A port number as callers give it (a C int): 0..65535, else none.
inline std::optional<std::uint16_t> PortNumber(std::int64_t port) {
  if (port < 0 || port > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

struct Ipv4Endpoint {
  std::uint32_t address = 0;  // host byte order
  std::uint16_t port = 0;
};

// A dotted address text and a port number as one endpoint; none when either does not read.
inline std::optional<Ipv4Endpoint> ParseIpv4Endpoint(const char* address, std::int64_t port) {
  const auto parsed = ParseIpv4(address);
  const auto number = PortNumber(port);
  if (!parsed || !number) return std::nullopt;
  return Ipv4Endpoint{*parsed, *number};
}

// "192.168.1.10:44818".
inline std::string FormatIpv4Endpoint(std::uint32_t address, std::uint16_t port) {
  return FormatIpv4(address) + ":" + std::to_string(port);
}

}  // namespace quillmar
