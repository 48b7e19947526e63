// One open class 1 connection as the originator keeps it: outputs, run/idle, received packets and figures.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "eip/library/access/io_interval_statistics.h"
#include "eip/library/access/io_sequence_tracker.h"
#include "eip/library/api/ethernetip_io.h"
#include "eip/library/wire/io_packet.h"

namespace quillmar::eip {

// What the Forward Open settled: ids, intervals and where the datagrams go.
struct IoConnectionSetup {
  std::int32_t connectionType = EtherNetIP_IoExclusiveOwner;
  std::uint32_t targetAddress = 0;  // host order
  std::uint16_t targetPort = kIoUdpPort;
  std::uint32_t o2tConnectionId = 0;
  std::uint32_t t2oConnectionId = 0;
  std::uint32_t o2tApiMicroseconds = 0;
  std::uint32_t t2oApiMicroseconds = 0;
  unsigned timeoutFactor = 4;
  bool multicast = false;
  std::uint32_t t2oAddress = 0;  // the group for multicast, else our own address
  std::uint16_t t2oPort = kIoUdpPort;
  std::uint16_t o2tDataSize = 0;
};

// Shared between the endpoint's thread (sending, receiving, time-outs) and the callers of
// the C functions; every member behind one mutex.
class IoConnection {
 public:
  using SteadyClock = std::chrono::steady_clock;

  explicit IoConnection(const IoConnectionSetup& setup);

  const IoConnectionSetup& setup() const { return setup_; }

  // The next O->T datagram when it is due at `now`; `wake` is moved earlier to the next
  // time one will be. Nothing once the connection is no longer open.
  std::optional<std::vector<std::uint8_t>> dueDatagram(SteadyClock::time_point now,
                                                       SteadyClock::time_point& wake);
  // One last Idle datagram, sent before the Forward Close (none for a heartbeat).
  std::optional<std::vector<std::uint8_t>> finalIdleDatagram();
  void deliver(const IoPacket& packet, SteadyClock::time_point arrival);
  void countMalformed();
  // Times the connection out when T->O has been silent too long; returns true when it did now.
  bool checkTimeout(SteadyClock::time_point now);
  void markClosed();

  bool setOutput(std::span<const std::uint8_t> data);
  bool setRun(bool run);
  bool receive(std::uint32_t timeoutMilliseconds, EtherNetIP_IoPacket& packet, unsigned char* data,
               std::uint32_t capacity);
  EtherNetIP_IoStatistics statistics() const;

 private:
  struct QueuedPacket {
    std::int64_t timeMicroseconds = 0;
    std::uint32_t sequence = 0;
    std::uint16_t cipSequence = 0;
    double intervalMilliseconds = 0;
    std::vector<std::uint8_t> data;
  };

  bool owner() const { return setup_.connectionType == EtherNetIP_IoExclusiveOwner; }
  std::vector<std::uint8_t> datagramLocked();

  const IoConnectionSetup setup_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::int32_t state_ = EtherNetIP_IoStateOpen;
  std::vector<std::uint8_t> output_;
  bool run_ = false;
  bool changed_ = true;  // outputs or run/idle changed since the last datagram: a new count
  std::uint32_t o2tSequence_ = 0;
  std::uint16_t o2tCipSequence_ = 0;
  SteadyClock::time_point nextSend_;
  SteadyClock::time_point opened_;
  std::optional<SteadyClock::time_point> lastArrival_;
  std::uint64_t sent_ = 0;
  std::uint64_t malformed_ = 0;
  std::uint64_t discarded_ = 0;
  IoSequenceTracker sequences_;
  IoIntervalStatistics intervals_;
  std::deque<QueuedPacket> queue_;
};

}  // namespace quillmar::eip
