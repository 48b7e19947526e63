// The library's class 3 connections, one per device, opened on demand and closed when done or idle.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "eip/library/access/connected_session.h"
#include "eip/library/access/routed_request.h"
#include "eip/library/wire/route_path.h"

namespace quillmar::eip {

// Calls to one device take turns on its connection; calls to different devices do not wait
// for each other. A connection that carried no request for kIdleClose is closed (Forward
// Close) by the next call into the table, the program's DeInit, or EtherNetIP_CloseConnections.
class ConnectionManager {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kIdleClose = std::chrono::seconds(20);
  // Ours until the program names its own (EtherNetIP_SetOriginator): a vendor id no maker
  // holds, and a serial number drawn at start, so two programs on one host differ.
  static constexpr std::uint16_t kDefaultOriginatorVendorId = 0xFFFE;

  static ConnectionManager& shared();

  void setOriginator(std::uint16_t vendorId, std::uint32_t serialNumber);

  // The request on the device's connection along `route`, opened here when there is none (or
  // the route changed). A connection the target dropped is opened again once: before a
  // request when it is found closed, and for a request that reads when the target closed it
  // while the request was under way. A request that changes the device is never sent twice.
  // A Forward Open the target refuses is returned as the answer (general status 0x01 and the
  // Connection Manager's extended status).
  MessageRouterResponse send(const RoutedTarget& target, std::uint32_t address, std::uint16_t port,
                             const RoutePath& route, std::span<const std::uint8_t> request,
                             RequestEffect effect);

  // The connection size of the device's open connection.
  std::optional<std::uint16_t> connectionSize(std::uint32_t address, std::uint16_t port);
  void close(std::uint32_t address, std::uint16_t port);
  void closeAll();
  void closeIdle(Clock::time_point now);

 private:
  struct Device {
    std::mutex mutex;
    std::unique_ptr<ConnectedSession> connection;
    std::string routeText;
  };
  std::shared_ptr<Device> device(std::uint32_t address, std::uint16_t port, bool create);
  ConnectionIdentity nextIdentity();

  std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<Device>> devices_;
  std::uint16_t vendorId_ = kDefaultOriginatorVendorId;
  std::uint32_t originatorSerial_ = 0;
  std::uint16_t nextSerial_ = 0;
  std::uint32_t nextConnectionId_ = 0;
  bool seeded_ = false;
};

}  // namespace quillmar::eip
