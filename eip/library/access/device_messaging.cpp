// The per-device route and messaging settings, and the devices learnt to need a connection.
#include "eip/library/access/device_messaging.h"

namespace quillmar::eip {

namespace {

std::uint64_t keyOf(std::uint32_t address, std::uint16_t port) {
  return (static_cast<std::uint64_t>(address) << 16) | port;
}

}  // namespace

DeviceMessaging& DeviceMessaging::shared() {
  static DeviceMessaging messaging;
  return messaging;
}

void DeviceMessaging::set(std::uint32_t address, std::uint16_t port, const DeviceReach& reach) {
  std::lock_guard lock(mutex_);
  if (!reach.route && reach.messaging == Messaging::kAutomatic) {
    reaches_.erase(keyOf(address, port));
    return;
  }
  // The program names a bounded list of devices; a runaway caller must not grow this without end.
  if (reaches_.size() >= kCapacity && !reaches_.contains(keyOf(address, port)))
    reaches_.erase(reaches_.begin());
  reaches_[keyOf(address, port)] = reach;
}

DeviceReach DeviceMessaging::reach(std::uint32_t address, std::uint16_t port) const {
  std::lock_guard lock(mutex_);
  const auto found = reaches_.find(keyOf(address, port));
  return found == reaches_.end() ? DeviceReach{} : found->second;
}

bool DeviceMessaging::servesTagsOnConnectionsOnly(std::uint32_t address, std::uint16_t port,
                                                  Clock::time_point now) const {
  return connectionsOnly_.recall(address, port, now).has_value();
}

void DeviceMessaging::rememberConnectionsOnly(std::uint32_t address, std::uint16_t port,
                                              Clock::time_point now) {
  connectionsOnly_.remember(address, port, true, now);
}

}  // namespace quillmar::eip
