// The simulated adapter's class 1 side: Forward Open/Close of I/O connections and the UDP production and
// consumption.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "eip/library/wire/common_packet_format.h"
#include "eip/library/wire/io_forward_open.h"
#include "eip/library/wire/message_router_request.h"
#include "eip/library/wire/message_router_response.h"
#include "tools/simulator/io_adapter_config.h"

namespace quillmar::simulator {

// What a test may look at.
struct IoAdapterView {
  std::size_t connections = 0;
  std::uint64_t o2tPacketsAccepted = 0;
  std::uint64_t o2tPacketsDropped = 0;  // duplicates and stale ones
  std::uint64_t timeouts = 0;
  std::uint64_t o2tRunPackets = 0;  // owner packets taken in Run
  bool ownerRun = false;            // the run/idle header of the last owner packet taken
};

class IoAdapter {
 public:
  using Clock = std::chrono::steady_clock;

  IoAdapter(IoAdapterConfig config, std::uint32_t bindAddress);
  ~IoAdapter();
  IoAdapter(const IoAdapter&) = delete;
  IoAdapter& operator=(const IoAdapter&) = delete;

  // Binds the UDP socket and starts the thread; an error text, empty on success.
  std::string start();
  void stop();
  std::uint16_t port() const { return port_; }

  // A Forward Open for transport class 1 or a Forward Close of one of ours; nullopt for
  // anything else (which the device model answers). replyItems get the socket address items.
  std::optional<eip::MessageRouterResponse> handle(const eip::MessageRouterRequest& request,
                                                   const eip::CommonPacketFormat& items,
                                                   std::uint32_t originatorAddress,
                                                   std::vector<eip::CpfItem>& replyItems);

  IoAdapterView view() const;
  std::optional<std::vector<std::uint8_t>> assemblyData(std::uint16_t instance) const;
  void setAssemblyData(std::uint16_t instance, std::span<const std::uint8_t> data);

 private:
  struct Stream {  // one T->O production, shared by the connections of a multicast group
    std::uint32_t connectionId = 0;
    std::uint16_t instance = 0;
    std::uint32_t destination = 0;
    std::uint16_t port = 0;
    std::uint32_t rpiMicroseconds = 0;
    bool multicast = false;
    std::uint32_t sequence = 0;
    std::uint16_t cipSequence = 0;
    std::vector<std::uint8_t> lastData;
    Clock::time_point next;
  };
  struct Connection {
    IoPointKind kind = IoPointKind::kExclusiveOwner;
    std::uint16_t connectionSerial = 0;
    std::uint16_t vendorId = 0;
    std::uint32_t originatorSerial = 0;
    std::uint32_t originator = 0;
    std::uint16_t o2tInstance = 0;
    std::uint32_t o2tConnectionId = 0;
    std::uint32_t o2tRpiMicroseconds = 0;
    unsigned timeoutFactor = 4;
    std::uint32_t streamId = 0;
    std::optional<std::uint32_t> lastSequence;
    Clock::time_point lastHeard;
    bool heard = false;
  };

  eip::MessageRouterResponse forwardOpen(const eip::MessageRouterRequest& request,
                                         const eip::CommonPacketFormat& items, std::uint32_t originator,
                                         std::vector<eip::CpfItem>& replyItems);
  eip::MessageRouterResponse forwardClose(const eip::MessageRouterRequest& request);
  std::optional<std::uint16_t> wrongSize(const eip::IoForwardOpenRequest& request,
                                         const IoConnectionPoint& point) const;
  void serve();
  void produce(Clock::time_point now, Clock::time_point& wake);
  void consume(std::span<const std::uint8_t> datagram, std::uint32_t sender, Clock::time_point now);
  void expire(Clock::time_point now);
  void dropLocked(std::size_t index);
  void applyOutputsLocked(std::uint16_t o2tInstance, std::span<const std::uint8_t> data, bool run);
  bool canMulticast() const;
  std::uint32_t groupFor(std::size_t index) const;

  IoAdapterConfig config_;
  const std::uint32_t bindAddress_;
  int fd_ = -1;
  int wakeFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;

  mutable std::mutex mutex_;
  std::map<std::uint16_t, std::vector<std::uint8_t>> assemblies_;
  std::vector<Connection> connections_;
  std::map<std::uint32_t, Stream> streams_;
  std::uint32_t nextId_ = 0x5E000001;
  IoAdapterView counts_;
};

}  // namespace quillmar::simulator
