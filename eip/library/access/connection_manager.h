// The library's class 3 connections, one per device, opened on demand and closed when done or idle.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "eip/library/access/connected_session.h"
#include "eip/library/access/routed_request.h"
#include "eip/library/wire/route_path.h"

namespace quillmar::eip {

// Calls to one device take turns on its connection; calls to different devices do not wait
// for each other. A connection that carried no request for kIdleClose is closed (Forward
// Close) by a thread of the table that looks once a second while any connection is open, so a
// program that stops polling leaves nothing open at the target; shutDown (the program's
// DeInit) closes the rest and ends that thread.
class ConnectionManager {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kIdleClose = std::chrono::seconds(20);
  // Ours until the program names its own (EtherNetIP_SetOriginator): a vendor id no maker
  // holds, and a serial number drawn at start, so two programs on one host differ.
  static constexpr std::uint16_t kDefaultOriginatorVendorId = 0xFFFE;

  static ConnectionManager& shared();
  ConnectionManager() = default;
  // At the process's end (or an unload without DeInit) nothing more is sent: the objects a
  // Forward Close would use may be gone already; the system closes the sockets.
  ~ConnectionManager();
  ConnectionManager(const ConnectionManager&) = delete;
  ConnectionManager& operator=(const ConnectionManager&) = delete;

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
  // Ends the idle closer and closes every connection; the table may be used again after it.
  void shutDown();

 private:
  struct Device {
    std::mutex mutex;
    std::unique_ptr<ConnectedSession> connection;
    std::string routeText;
  };
  std::shared_ptr<Device> device(std::uint32_t address, std::uint16_t port, bool create);
  ConnectionIdentity nextIdentity();
  void startIdleCloser();
  void stopIdleCloser();
  void closeWhileIdle();

  std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<Device>> devices_;
  std::uint16_t vendorId_ = kDefaultOriginatorVendorId;
  std::uint32_t originatorSerial_ = 0;
  std::uint16_t nextSerial_ = 0;
  std::uint32_t nextConnectionId_ = 0;
  bool seeded_ = false;

  std::mutex closerMutex_;
  std::condition_variable closerWake_;
  bool closerStopping_ = false;
  std::thread closer_;
};

}  // namespace quillmar::eip
