// One Message Router request sent to a device along its route, by Unconnected Send or on a connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "eip/library/wire/message_router_response.h"

namespace quillmar::eip {

// The device a request goes to, and how long each step may wait.
struct RoutedTarget {
  const char* address = nullptr;  // dotted IPv4
  int port = 0;
  std::uint64_t timeoutMilliseconds = 0;
};

// Whether a request changes the device: a request that may change it is never sent twice,
// not even on a connection opened again after the device dropped the last one.
enum class RequestEffect { kReads, kChanges };

// Where a request goes when it is no tag service: EPath requests go straight to the adapter's
// Message Router unless the device has a route set; tag requests take the route by default.
enum class RequestAim { kTag, kObject };

// Sends `request` (a whole Message Router request: service, path size in words, path, data;
// a Read Tag, or a Multiple Service Packet of them) to the target's Message Router as the
// device is set up (EtherNetIP_SetDeviceRoute): inside an Unconnected Send along the route,
// directly when the route is `none` (or an EPath request without a route), or as a connected
// message on the device's class 3 connection (opened here when there is none). In the
// automatic mode a tag request that the target refuses with "Service not supported" (0x08,
// to the Unconnected Send or to the request inside it) is sent again on a connection, and the
// device is remembered as one that serves tags on connections only.
// Returns the target's own answer to `request`; an Unconnected Send that could not be
// delivered (a wrong route, say) comes back as its answer with general status 0x01 and the
// Connection Manager's extended status, and so does a Forward Open the target refused
// (0x01 with 0x0100 duplicate connection, 0x0113 no more connections, 0x0109 connection
// size, ...). Network, session and connection failures raise EipError.
MessageRouterResponse sendRoutedRequest(const RoutedTarget& target, std::span<const std::uint8_t> request,
                                        RequestEffect effect, RequestAim aim = RequestAim::kTag);

// The most request bytes (the whole Message Router request) one message to the target may
// carry as the device is set up now: on its open connection the connection size (4002 on a
// Large Forward Open, 504 on a standard one, or what the target accepted) less the 2-byte
// sequence count; 504 otherwise (also before the first connected request has opened the
// connection). Answers are bounded by the same size.
std::size_t routedMessageSize(const RoutedTarget& target);

// The most bytes `request` itself may have so that its message fits routedMessageSize: all of
// it on the open connection; along a route less what the Unconnected Send around the request
// adds (its own header, priority, ticks and size, a pad byte, the route's size and segments).
std::size_t routedRequestLimit(const RoutedTarget& target, RequestAim aim = RequestAim::kTag);

}  // namespace quillmar::eip
