// Conversion between dotted IPv4 text and host-order addresses.
#include "eip/library/wire/ipv4_address.h"

#include <arpa/inet.h>

namespace quillmar::eip {

std::optional<std::uint32_t> parseIpv4(const char* text) {
  if (text == nullptr) return std::nullopt;
  in_addr address{};
  // inet_pton takes exactly four decimal parts: no host names, no short or octal forms.
  if (inet_pton(AF_INET, text, &address) != 1) return std::nullopt;
  return ntohl(address.s_addr);
}

std::string formatIpv4(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

bool isUnicastHostAddress(std::uint32_t address) {
  const std::uint32_t firstOctet = address >> 24;
  return firstOctet != 0 && firstOctet < 224;
}

}  // namespace quillmar::eip
