// A local UDP address and port for class 1 I/O, shared by the connections that use it, with the thread that
// serves them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "eip/library/access/io_connection.h"

namespace quillmar::eip {

// One socket bound to localAddress:localPort (two sockets on one port of the wildcard address
// would take each other's datagrams, so a process has one per address and port), plus one
// socket per multicast group it has joined. Its thread sends every connection's O->T
// datagrams when due, hands each T->O datagram to the connections with its connection id,
// and times silent connections out. Failures raise EipError.
class IoEndpoint {
 public:
  // The process's endpoint for the address and port, opened when there is none yet.
  static std::shared_ptr<IoEndpoint> obtain(std::uint32_t localAddress, std::uint16_t localPort);
  ~IoEndpoint();
  IoEndpoint(const IoEndpoint&) = delete;
  IoEndpoint& operator=(const IoEndpoint&) = delete;

  std::uint16_t port() const { return port_; }
  std::uint32_t address() const { return address_; }

  // Joins the group on the interface with the given address (host order) for one more user.
  void joinGroup(std::uint32_t group, std::uint16_t port, std::uint32_t interfaceAddress);
  void leaveGroup(std::uint32_t group, std::uint16_t port);

  void add(const std::shared_ptr<IoConnection>& connection);
  void remove(const std::shared_ptr<IoConnection>& connection);
  // Sends at once from this endpoint's socket (the last Idle datagram).
  void sendNow(const IoConnection& connection, const std::vector<std::uint8_t>& datagram);

 private:
  IoEndpoint(std::uint32_t localAddress, std::uint16_t localPort);
  void serve();
  void wake();
  void drain(int fd, bool unicast);
  void sendTo(const IoConnection& connection, const std::vector<std::uint8_t>& datagram);

  // The packet trace takes at most kTracedPerSecond datagrams a second in each direction, so
  // that a 1 ms connection does not push every explicit message out of a trace.
  static constexpr unsigned kTracedPerSecond = 10;
  struct TraceBudget {
    std::chrono::steady_clock::time_point second;
    unsigned used = 0;
    bool take(std::chrono::steady_clock::time_point now);
  };

  struct Group {
    int fd = -1;
    int users = 0;
  };

  std::uint32_t address_;
  std::uint16_t port_ = 0;
  int fd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::shared_ptr<IoConnection>> connections_;
  std::map<std::pair<std::uint32_t, std::uint16_t>, Group> groups_;
  // Sockets of groups left, closed by the thread once it no longer polls them.
  std::vector<int> retired_;
  TraceBudget sentTraces_;      // used by the sending calls, under traceMutex_
  TraceBudget receivedTraces_;  // used by the thread only
  std::mutex traceMutex_;
  std::thread thread_;
};

}  // namespace quillmar::eip
