// Reading address ranges and host texts for unicast searches.
#include "core/address_range.h"

#include <algorithm>
#include <charconv>

#include "eip/library/api/ethernetip_api.h"

namespace quillmar {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<std::uint32_t> Ipv4(std::string_view text) {
  return ParseIpv4(Trimmed(text));
}

std::optional<unsigned> Decimal(std::string_view text, unsigned maximum) {
  text = Trimmed(text);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > maximum) {
    return std::nullopt;
  }
  return value;
}

RangeReading Refused(RangeProblem problem) {
  return {.range = std::nullopt, .problem = problem};
}

}  // namespace

std::uint32_t MaxSearchRangeAddresses() {
  return ETHERNETIP_MAX_RANGE_ADDRESSES;
}

RangeReading ParseAddressRange(std::string_view text) {
  text = Trimmed(text);
  if (text.empty()) return Refused(RangeProblem::kEmpty);
  AddressRange range;
  if (const auto slash = text.find('/'); slash != std::string_view::npos) {
    const auto base = Ipv4(text.substr(0, slash));
    const auto prefix = Decimal(text.substr(slash + 1), 32);
    if (!base || !prefix) return Refused(RangeProblem::kNotARange);
    // 64-bit, so that /0 does not shift a 32-bit value by 32.
    const std::uint64_t size = std::uint64_t{1} << (32 - *prefix);
    if (size > MaxSearchRangeAddresses()) return Refused(RangeProblem::kTooLarge);
    range.first = *base & ~static_cast<std::uint32_t>(size - 1);
    range.last = range.first + static_cast<std::uint32_t>(size - 1);
    return {.range = range};
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    const auto first = Ipv4(text.substr(0, dash));
    const auto last = Ipv4(text.substr(dash + 1));
    if (!first || !last) return Refused(RangeProblem::kNotARange);
    if (*last < *first) return Refused(RangeProblem::kReversed);
    if (*last - *first >= MaxSearchRangeAddresses()) return Refused(RangeProblem::kTooLarge);
    return {.range = AddressRange{.first = *first, .last = *last}};
  }
  const auto single = Ipv4(text);
  if (!single) return Refused(RangeProblem::kNotARange);
  return {.range = AddressRange{.first = *single, .last = *single}};
}

std::optional<HostAndPort> ParseHostAndPort(std::string_view text, std::uint16_t default_port) {
  text = Trimmed(text);
  HostAndPort result{.host = std::string(text), .port = default_port};
  if (const auto colon = text.find(':'); colon != std::string_view::npos) {
    const auto port = Decimal(text.substr(colon + 1), 65535);
    if (!port || *port == 0 || text.substr(colon + 1).find_first_of(" \t") != std::string_view::npos) {
      return std::nullopt;
    }
    result.host = std::string(text.substr(0, colon));
    result.port = static_cast<std::uint16_t>(*port);
  }
  constexpr std::size_t kLongestName = 253;
  if (result.host.empty() || result.host.size() > kLongestName) return std::nullopt;
  for (const char c : result.host) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!plain) return std::nullopt;
  }
  if (result.host.front() == '-' || result.host.front() == '.') return std::nullopt;
  return result;
}

std::vector<HostAndPort> ReadAddedDevices(std::string_view text, std::uint16_t default_port) {
  std::vector<HostAndPort> devices;
  while (!text.empty() && devices.size() < kMaxAddedDevices) {
    const auto end = text.find(';');
    const auto device = ParseHostAndPort(text.substr(0, end), default_port);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!device) continue;
    const bool repeated = std::any_of(devices.begin(), devices.end(), [&](const HostAndPort& known) {
      return known.host == device->host && known.port == device->port;
    });
    if (!repeated) devices.push_back(*device);
  }
  return devices;
}

std::string AddedDevicesText(const std::vector<HostAndPort>& devices) {
  std::string text;
  for (const HostAndPort& device : devices) {
    if (!text.empty()) text.push_back(';');
    text += device.host + ":" + std::to_string(device.port);
  }
  return text;
}

}  // namespace quillmar
