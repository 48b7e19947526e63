// How each device is reached: its route, its messaging choice, and whether it serves tags on connections
// only.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "eip/library/access/peer_memory.h"
#include "eip/library/wire/route_path.h"

namespace quillmar::eip {

// The values are those of ETHERNETIP_MESSAGING_* in ethernetip_api.h.
enum class Messaging : std::int32_t { kAutomatic = 0, kConnected = 1, kUnconnected = 2 };

struct DeviceReach {
  std::optional<RoutePath> route;  // none set: 1,0 for tags, straight to the adapter for EPaths
  Messaging messaging = Messaging::kAutomatic;
};

// Set by the program per address and port; a device it never set is reached the default way.
// A device in the automatic mode that refused an unconnected tag request with "Service not
// supported" is remembered (for kRelearnAfter, like the combined-read refusals) and reached
// on a connection from then on. Thread-safe.
class DeviceMessaging {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kRelearnAfter = std::chrono::minutes(10);
  static constexpr std::size_t kCapacity = 1024;

  static DeviceMessaging& shared();

  // Forgets a setting when reach is the default one (no route, automatic).
  void set(std::uint32_t address, std::uint16_t port, const DeviceReach& reach);
  DeviceReach reach(std::uint32_t address, std::uint16_t port) const;

  bool servesTagsOnConnectionsOnly(std::uint32_t address, std::uint16_t port, Clock::time_point now) const;
  void rememberConnectionsOnly(std::uint32_t address, std::uint16_t port, Clock::time_point now);

 private:
  mutable std::mutex mutex_;
  std::map<std::uint64_t, DeviceReach> reaches_;
  PeerMemory<bool> connectionsOnly_{kRelearnAfter, kCapacity};
};

}  // namespace quillmar::eip
