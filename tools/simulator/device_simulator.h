// A simulated EtherNet/IP adapter on loopback: TCP encapsulation sessions and ListIdentity on UDP.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "eip/library/wire/identity_item.h"
#include "tools/simulator/connection_service.h"
#include "tools/simulator/device_model.h"
#include "tools/simulator/io_adapter.h"
#include "tools/simulator/simulator_config.h"

namespace quillmar::simulator {

struct ReceivedPacket {
  enum class Transport { kTcp, kUdp };
  Transport transport = Transport::kTcp;
  int connection = 0;  // TCP: 1 for the first connection accepted, 2 for the next ...
  std::vector<std::uint8_t> bytes;  // exactly as received, header included
};

// Usage: configure, start(), talk to tcpPort()/udpPort(), stop() (or destroy). Values, identity
// and faults may be changed while it runs. Only loopback addresses are accepted for binding,
// and discovery answers go only to loopback senders.
class DeviceSimulator {
 public:
  explicit DeviceSimulator(SimulatorConfig config);
  ~DeviceSimulator();
  DeviceSimulator(const DeviceSimulator&) = delete;
  DeviceSimulator& operator=(const DeviceSimulator&) = delete;

  // Binds and starts serving; an error text on failure, empty on success.
  std::string start();
  void stop();

  std::uint16_t tcpPort() const { return tcpPort_; }
  std::uint16_t udpPort() const { return udpPort_; }
  const std::string& address() const { return config_.bindAddress; }

  DeviceModel& model() { return model_; }
  // The class 1 side; null unless the configuration has connection points.
  IoAdapter* ioAdapter() { return io_.get(); }
  void setFaults(const Faults& faults);
  Faults faults() const;

  // What was received so far, in order of arrival: the newest config.recordedPacketLimit
  // packets (none unless the config asks for a record).
  std::vector<ReceivedPacket> receivedPackets() const;
  // The Message Router requests carried by the SendRRData packets received over TCP.
  std::vector<std::vector<std::uint8_t>> receivedMessageRequests() const;
  // Encapsulation commands received over TCP, in order.
  std::vector<std::uint16_t> receivedCommands() const;
  int connectionsAccepted() const { return connectionsAccepted_.load(); }
  void clearReceived();
  // Closes every open client connection at once, as a device that restarts or drops idle
  // sessions does; the listener stays open for new ones.
  void dropConnections();
  // The class 3 connections open now.
  std::size_t openConnections() const { return connectionService_.openConnections(); }

 private:
  struct Connection {
    int fd = -1;
    int number = 0;
    std::thread thread;
    std::atomic<bool> finished{false};
  };

  void serve();
  void serveConnection(Connection* connection, int number);
  // fd is the wildcard socket (broadcasts) or the one bound to our own address (unicast).
  void answerListIdentity(int fd);
  // What this device says about itself in a ListIdentity reply, on UDP and TCP alike.
  eip::IdentityItem identityItem() const;
  // From `from` (host order), a loopback address; 0: our own.
  void sendFromOwnAddress(int fd, std::span<const std::uint8_t> datagram, const sockaddr_in& to,
                          std::uint32_t from = 0);
  bool receiveExact(int fd, std::uint8_t* buffer, std::size_t count);
  bool waitOrStop(unsigned milliseconds);
  void record(ReceivedPacket packet);
  void reapFinished(bool all);
  // Closes the TCP connections whose class 3 connections timed out, as a controller does.
  void expireConnections();

  SimulatorConfig config_;
  DeviceModel model_;
  ConnectionService connectionService_{model_};
  std::unique_ptr<IoAdapter> io_;
  mutable std::mutex faultsMutex_;
  Faults faults_;

  int listenFd_ = -1;
  int udpFd_ = -1;         // all addresses: loopback broadcasts reach every simulator
  int udpUnicastFd_ = -1;  // our address only: unicast searches reach this simulator alone
  std::uint32_t bindAddress_ = 0;
  int wakeFd_ = -1;
  std::uint16_t tcpPort_ = 0;
  std::uint16_t udpPort_ = 0;
  std::uint32_t advertisedAddress_ = 0;
  std::thread server_;
  std::atomic<bool> stopping_{false};
  std::mutex stopMutex_;
  std::condition_variable stopSignal_;

  std::mutex connectionsMutex_;
  std::list<std::unique_ptr<Connection>> connections_;
  std::atomic<int> connectionsAccepted_{0};
  std::atomic<std::uint32_t> nextSessionHandle_{0x0A000001};

  mutable std::mutex receivedMutex_;
  std::deque<ReceivedPacket> received_;
};

}  // namespace quillmar::simulator
