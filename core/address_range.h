// The texts a user gives for searches beyond the broadcast: an address range ("A-B" or CIDR)
// and one host ("name-or-address[:port]").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "endpoint/ipv4_endpoint.h"  // FormatIpv4 for a range's ends

namespace quillmar {

struct AddressRange {
  std::uint32_t first = 0;  // host byte order, both included
  std::uint32_t last = 0;
  std::uint32_t count() const { return last - first + 1; }
};

enum class RangeProblem {
  kNone,
  kEmpty,      // nothing given (a search then goes to the broadcast address)
  kNotARange,  // neither "A-B", "A/N" nor one address
  kReversed,   // B before A
  kTooLarge,   // more than kMaxSearchRangeAddresses addresses
};

struct RangeReading {
  std::optional<AddressRange> range;
  RangeProblem problem = RangeProblem::kNone;
};

// The library's limit for one range search.
std::uint32_t MaxSearchRangeAddresses();

// "192.168.1.10-192.168.1.60", "10.0.4.0/22" (host bits of the address are ignored) or one
// address; blanks around the text and around "-" and "/" are allowed. A range larger than
// MaxSearchRangeAddresses() is refused, not cut.
RangeReading ParseAddressRange(std::string_view text);

struct HostAndPort {
  std::string host;
  std::uint16_t port = 0;
};

// "host", "host:port": a dotted IPv4 address or a host name (letters, digits, '-' and '.',
// at most 253 characters); the port 1..65535, else `default_port`. None for anything else
// (blanks, IPv6, an empty host or a bad port), so that nothing but a plain name reaches the
// system's resolver.
std::optional<HostAndPort> ParseHostAndPort(std::string_view text, std::uint16_t default_port);

// The devices added by hand, as the settings keep them: "host:port" entries separated by ';'.
// Entries that do not read, repeats and any beyond kMaxAddedDevices are dropped.
inline constexpr std::size_t kMaxAddedDevices = 64;
std::vector<HostAndPort> ReadAddedDevices(std::string_view text, std::uint16_t default_port);
std::string AddedDevicesText(const std::vector<HostAndPort>& devices);

}  // namespace quillmar
