// Dotted-decimal IPv4 address text to and from a host-order number; host names are refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillmar::eip {

std::optional<std::uint32_t> parseIpv4(const char* text);
std::string formatIpv4(std::uint32_t address);

// True for an address that names one host: not 0.0.0.0/8 ("this network", which a connect
// turns into the local machine), not multicast (224/4), not reserved (240/4) and not the
// limited broadcast 255.255.255.255. Loopback counts: it is a host, our own.
bool isUnicastHostAddress(std::uint32_t address);

}  // namespace quillmar::eip
