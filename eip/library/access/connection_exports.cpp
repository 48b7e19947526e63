// The exported functions that set how a device is reached and close its connections.
#include "eip/library/access/connection_manager.h"
#include "eip/library/access/device_messaging.h"
#include "eip/library/access/logger.h"
#include "eip/library/api/ethernetip_api.h"
#include "endpoint/ipv4_endpoint.h"

using namespace quillmar::eip;

namespace {

std::optional<std::pair<std::uint32_t, std::uint16_t>> deviceOf(const char* address, int32_t port) {
  const auto parsed = address != nullptr ? quillmar::ParseIpv4(address) : std::nullopt;
  if (!parsed || port < 0 || port > 0xFFFF) return std::nullopt;
  return std::pair{*parsed, static_cast<std::uint16_t>(port)};
}

template <typename Body>
int32_t guardedCall(const char* function, Body body) noexcept {
  try {
    return body() ? 1 : 0;
  } catch (const std::exception& error) {
    Logger::write(LogLevel::kError, std::string(function) + ": Exception: " + error.what());
  } catch (...) {
    Logger::write(LogLevel::kError, std::string(function) + ": Exception: unknown");
  }
  return 0;
}

}  // namespace

extern "C" {

int32_t EtherNetIP_SetDeviceRoute(const char* address, int32_t port, const char* route, int32_t messaging) {
  return guardedCall("EtherNetIP_SetDeviceRoute", [&] {
    const auto device = deviceOf(address, port);
    if (!device || messaging < ETHERNETIP_MESSAGING_AUTOMATIC || messaging > ETHERNETIP_MESSAGING_UNCONNECTED)
      return false;
    DeviceReach reach;
    reach.messaging = static_cast<Messaging>(messaging);
    if (route != nullptr && route[0] != '\0') {
      std::string why;
      reach.route = RoutePath::parse(route, &why);
      if (!reach.route) {
        Logger::write(LogLevel::kError, "EtherNetIP_SetDeviceRoute: " + why);
        return false;
      }
    }
    const DeviceReach before = DeviceMessaging::shared().reach(device->first, device->second);
    DeviceMessaging::shared().set(device->first, device->second, reach);
    // A connection along another route, or one the device should no longer have, goes now.
    const bool routeChanged =
        (before.route ? before.route->text() : "") != (reach.route ? reach.route->text() : "");
    if (routeChanged || reach.messaging == Messaging::kUnconnected)
      ConnectionManager::shared().close(device->first, device->second);
    return true;
  });
}

int32_t EtherNetIP_CloseConnections(const char* address, int32_t port) {
  return guardedCall("EtherNetIP_CloseConnections", [&] {
    if (address == nullptr) {
      ConnectionManager::shared().closeAll();
      return true;
    }
    const auto device = deviceOf(address, port);
    if (device) ConnectionManager::shared().close(device->first, device->second);
    return device.has_value();
  });
}

int32_t EtherNetIP_SetOriginator(uint16_t vendorId, uint32_t serialNumber) {
  ConnectionManager::shared().setOriginator(vendorId, serialNumber);
  return 1;
}

}  // extern "C"
