// The route and messaging choice of each device the user set one for, and the text the settings keep them in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/address_range.h"

namespace quillmar {

// How a device's requests travel; kOptions follows the default chosen in Options. The other
// three are the access library's messaging choices, in its order.
enum class ReachMessaging : std::int32_t { kOptions = -1, kAutomatic = 0, kConnected = 1, kUnconnected = 2 };

// "", "auto", "connected", "unconnected" and back; none for any other text.
std::optional<ReachMessaging> ParseReachMessaging(std::string_view text);
std::string_view ReachMessagingText(ReachMessaging messaging);

// The longest route kept: four hops with extended link addresses.
inline constexpr std::size_t kMaxRouteText = 64;
// A route as the window takes it: empty (the default), "none", or port,link pairs with ports
// 1-65535 and link addresses of digits, letters, '.' and '-' ("1,3", "2,10.1.2.3,1,0"). Blanks
// around the text and its parts are dropped. None for anything else: the text goes into the
// settings between separators, so nothing but these characters may reach them.
std::optional<std::string> ParseRouteText(std::string_view text);

struct DeviceReachChoice {
  std::string route;  // empty: the default route
  ReachMessaging messaging = ReachMessaging::kOptions;

  bool IsDefault() const { return route.empty() && messaging == ReachMessaging::kOptions; }
  bool operator==(const DeviceReachChoice&) const = default;
};

struct DeviceReachEntry {
  HostAndPort host;
  DeviceReachChoice reach;
};

// One entry as the settings keep it: "host:port" for a device with the default reach, else
// "host:port|route|messaging" (either of the two may be empty). None when it does not read.
std::optional<DeviceReachEntry> ParseDeviceReachEntry(std::string_view text, std::uint16_t default_port);
std::string DeviceReachEntryText(const DeviceReachEntry& entry);
// Entries separated by ';'; those that do not read, repeats of a host:port and any beyond
// kMaxAddedDevices are dropped.
std::vector<DeviceReachEntry> ReadDeviceReachList(std::string_view text, std::uint16_t default_port);
std::string DeviceReachListText(const std::vector<DeviceReachEntry>& entries);

}  // namespace quillmar
