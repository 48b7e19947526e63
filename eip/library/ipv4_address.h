// Dotted-decimal IPv4 address text to and from a host-order number; host names are refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillmar::eip {

std::optional<std::uint32_t> parseIpv4(const char* text);
std::string formatIpv4(std::uint32_t address);

}  // namespace quillmar::eip
