// Sending a request along a device's route: unconnected, connected, or connected after an unconnected
// refusal.
#include "eip/library/access/routed_request.h"

#include <optional>

#include "eip/library/access/batch_or_own_session.h"
#include "eip/library/access/combined_reads.h"
#include "eip/library/access/connection_manager.h"
#include "eip/library/access/device_messaging.h"
#include "eip/library/access/eip_error.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/wire/common_packet_format.h"
#include "eip/library/wire/message_router_request.h"
#include "eip/library/wire/unconnected_send.h"
#include "endpoint/ipv4_endpoint.h"

namespace quillmar::eip {

namespace {

// The connected data item's sequence count comes out of the connection size.
constexpr std::size_t kSequenceCountSize = 2;

struct Device {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

Device deviceOf(const RoutedTarget& target) {
  const auto address = target.address != nullptr ? ParseIpv4(target.address) : std::nullopt;
  if (!address) throw EipError("invalid IPv4 address", FailureKind::kBadArguments);
  if (target.port < 0 || target.port > 0xFFFF)
    throw EipError("invalid port " + std::to_string(target.port), FailureKind::kBadArguments);
  return {*address, static_cast<std::uint16_t>(target.port)};
}

// The Message Router request as an unconnected data item, on the thread's batch session for
// the device when there is one. A failed exchange or a refusal drops the session, as every
// single call does.
MessageRouterResponse sendUnconnected(const RoutedTarget& target,
                                      std::span<const std::uint8_t> messageRouterRequest) {
  BatchOrOwnSession slot(SessionBatches::ofThisThread().find(target.address, target.port), target.address,
                         target.port, target.timeoutMilliseconds);
  try {
    CommonPacketFormat items;
    items.items.push_back({static_cast<std::uint16_t>(CpfItemType::kNullAddress), {}});
    items.items.push_back(
        {static_cast<std::uint16_t>(CpfItemType::kUnconnectedData),
         std::vector<std::uint8_t>(messageRouterRequest.begin(), messageRouterRequest.end())});
    const CommonPacketFormat answer = slot.session(EPathPacking::kLogical8).sendRRData(items);
    const CpfItem* item = answer.find(CpfItemType::kUnconnectedData);
    auto response = item != nullptr ? MessageRouterResponse::decode(item->data) : std::nullopt;
    if (!response)
      throw EipError("answer has no readable Message Router response", FailureKind::kMalformedAnswer);
    // "Partial transfer" is no failure: the next fragment follows on the same session.
    if (response->generalStatus != cip::kSuccess && response->generalStatus != cip::kPartialTransfer)
      slot.drop();
    return *response;
  } catch (...) {
    slot.drop();
    throw;
  }
}

std::vector<std::uint8_t> unconnectedSendRequest(std::span<const std::uint8_t> request,
                                                 const RoutePath& route) {
  auto data = buildRoutedUnconnectedSend(request, route);
  if (!data) throw EipError("request or route too long for an Unconnected Send", FailureKind::kBadArguments);
  MessageRouterRequest send{
      .service = cip::kUnconnectedSend,
      .path = {cip::kLogicalClass8, cip::kConnectionManagerClass, cip::kLogicalInstance8, 0x01},
      .data = std::move(*data)};
  return *send.encode();
}

RoutePath routeFor(const DeviceReach& reach, RequestAim aim) {
  if (reach.route) return *reach.route;
  return aim == RequestAim::kTag ? RoutePath::backplaneSlotZero() : RoutePath{};
}

}  // namespace

MessageRouterResponse sendRoutedRequest(const RoutedTarget& target, std::span<const std::uint8_t> request,
                                        RequestEffect effect, RequestAim aim) {
  const Device device = deviceOf(target);
  DeviceMessaging& messaging = DeviceMessaging::shared();
  const DeviceReach reach = messaging.reach(device.address, device.port);
  const RoutePath route = routeFor(reach, aim);
  const auto now = DeviceMessaging::Clock::now();
  const bool connected = reach.messaging == Messaging::kConnected ||
                         (reach.messaging == Messaging::kAutomatic &&
                          messaging.servesTagsOnConnectionsOnly(device.address, device.port, now));
  if (connected) {
    return ConnectionManager::shared().send(target, device.address, device.port, route, request, effect);
  }
  MessageRouterResponse response = route.none()
                                       ? sendUnconnected(target, request)
                                       : sendUnconnected(target, unconnectedSendRequest(request, route));
  // "Service not supported" to a tag service or to its Unconnected Send: the target carried
  // nothing out, so the request may go once more, on a connection.
  // A device that opens no connection either (an adapter without tags) keeps its first answer
  // and is not remembered.
  if (reach.messaging == Messaging::kAutomatic && aim == RequestAim::kTag &&
      response.generalStatus == cip::kServiceNotSupported) {
    ConnectionManager& connections = ConnectionManager::shared();
    std::optional<MessageRouterResponse> connectedAnswer;
    try {
      connectedAnswer = connections.send(target, device.address, device.port, route, request, effect);
    } catch (const EipError&) {
      if (!connections.connectionSize(device.address, device.port)) return response;
      throw;
    }
    if (!connections.connectionSize(device.address, device.port)) return response;
    messaging.rememberConnectionsOnly(device.address, device.port, now);
    return *connectedAnswer;
  }
  return response;
}

std::size_t routedMessageSize(const RoutedTarget& target) {
  const Device device = deviceOf(target);
  if (const auto size = ConnectionManager::shared().connectionSize(device.address, device.port))
    return *size - kSequenceCountSize;
  return kUnconnectedMessageLimit;
}

std::size_t routedRequestLimit(const RoutedTarget& target, RequestAim aim) {
  const Device device = deviceOf(target);
  if (const auto size = ConnectionManager::shared().connectionSize(device.address, device.port))
    return *size - kSequenceCountSize;
  const RoutePath route = routeFor(DeviceMessaging::shared().reach(device.address, device.port), aim);
  if (route.none()) return kUnconnectedMessageLimit;
  // Service, path size, the Connection Manager's path (4); priority, ticks, size (4); a pad
  // byte; the route's size in words and a reserved byte (2); the route's segments.
  constexpr std::size_t kUnconnectedSendOverhead = 6 + 4 + 1 + 2;
  const std::size_t routeBytes = route.encode().value_or(std::vector<std::uint8_t>{}).size();
  if (kUnconnectedSendOverhead + routeBytes >= kUnconnectedMessageLimit) return 0;  // no request fits
  return kUnconnectedMessageLimit - kUnconnectedSendOverhead - routeBytes;
}

}  // namespace quillmar::eip
