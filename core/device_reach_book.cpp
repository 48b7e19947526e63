// Reading and writing the per-device route and messaging choices in the text the settings keep.
#include "core/device_reach_book.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quillmar {
namespace {

constexpr std::array<std::pair<ReachMessaging, std::string_view>, 4> kMessagingTexts = {{
    {ReachMessaging::kOptions, ""},
    {ReachMessaging::kAutomatic, "auto"},
    {ReachMessaging::kConnected, "connected"},
    {ReachMessaging::kUnconnected, "unconnected"},
}};

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsLinkCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
}

std::optional<std::uint32_t> PortNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value == 0 || value > 0xFFFF) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ReachMessaging> ParseReachMessaging(std::string_view text) {
  for (const auto& [messaging, name] : kMessagingTexts) {
    if (name == text) return messaging;
  }
  return std::nullopt;
}

std::string_view ReachMessagingText(ReachMessaging messaging) {
  for (const auto& [known, name] : kMessagingTexts) {
    if (known == messaging) return name;
  }
  return {};
}

std::optional<std::string> ParseRouteText(std::string_view text) {
  text = Trim(text);
  if (text.empty() || text == "none") return std::string(text);
  std::string route;
  std::size_t parts = 0;
  while (true) {
    const auto comma = text.find(',');
    const std::string_view part = Trim(text.substr(0, comma));
    const bool port = parts % 2 == 0;
    if (port ? !PortNumber(part) : (part.empty() || !std::all_of(part.begin(), part.end(), IsLinkCharacter)))
      return std::nullopt;
    if (!route.empty()) route.push_back(',');
    route += part;
    ++parts;
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  if (parts % 2 != 0 || route.size() > kMaxRouteText) return std::nullopt;
  return route;
}

std::optional<DeviceReachEntry> ParseDeviceReachEntry(std::string_view text, std::uint16_t default_port) {
  const auto bar = text.find('|');
  auto host = ParseHostAndPort(text.substr(0, bar), default_port);
  if (!host) return std::nullopt;
  DeviceReachEntry entry{std::move(*host), {}};
  if (bar == std::string_view::npos) return entry;
  const std::string_view rest = text.substr(bar + 1);
  const auto second = rest.find('|');
  if (second == std::string_view::npos) return std::nullopt;
  auto route = ParseRouteText(rest.substr(0, second));
  const auto messaging = ParseReachMessaging(rest.substr(second + 1));
  if (!route || !messaging) return std::nullopt;
  entry.reach = {std::move(*route), *messaging};
  return entry;
}

std::string DeviceReachEntryText(const DeviceReachEntry& entry) {
  std::string text = entry.host.host + ":" + std::to_string(entry.host.port);
  if (entry.reach.IsDefault()) return text;
  text += "|" + entry.reach.route + "|";
  text += ReachMessagingText(entry.reach.messaging);
  return text;
}

std::vector<DeviceReachEntry> ReadDeviceReachList(std::string_view text, std::uint16_t default_port) {
  std::vector<DeviceReachEntry> entries;
  while (!text.empty() && entries.size() < kMaxAddedDevices) {
    const auto end = text.find(';');
    auto entry = ParseDeviceReachEntry(text.substr(0, end), default_port);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!entry) continue;
    const bool repeated = std::any_of(entries.begin(), entries.end(), [&](const DeviceReachEntry& known) {
      return known.host.host == entry->host.host && known.host.port == entry->host.port;
    });
    if (!repeated) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::string DeviceReachListText(const std::vector<DeviceReachEntry>& entries) {
  std::string text;
  for (const DeviceReachEntry& entry : entries) {
    if (!text.empty()) text.push_back(';');
    text += DeviceReachEntryText(entry);
  }
  return text;
}

}  // namespace quillmar
