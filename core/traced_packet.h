// One packet of the access library's trace as the program keeps it, and a bounded ring of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "eip/library/api/ethernetip_api.h"

namespace quillmar {

struct TracedPacket {
  bool sent = true;                 // false: received
  bool udp = false;                 // false: TCP
  std::uint32_t local_address = 0;  // IPv4, host byte order
  std::uint16_t local_port = 0;
  std::uint32_t peer_address = 0;
  std::uint16_t peer_port = 0;
  std::int64_t time_microseconds = 0;  // since 1970 UTC
  std::vector<std::uint8_t> bytes;     // the encapsulation packet
  std::uint64_t number = 0;            // 1 for the first packet the ring took, set by the ring

  static TracedPacket FromRecord(const EtherNetIP_TraceRecord& record);
};

// The last `capacity` packets of every thread's calls: the oldest goes when a new one comes,
// so that hours of polling keep the memory of a few thousand packets. Thread-safe.
class PacketTraceRing {
 public:
  static constexpr std::size_t kDefaultCapacity = 5000;

  explicit PacketTraceRing(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // Numbers the packet (the ring's count of added packets, so numbers stay after a Clear).
  void Add(TracedPacket packet);
  std::vector<TracedPacket> Snapshot() const;
  void Clear();
  std::size_t capacity() const { return capacity_; }
  // Every packet ever added, also those the ring has let go.
  std::uint64_t added() const;

  // A C callback for EtherNetIP_SetTraceCallback; its context is the ring.
  static void OnRecord(const EtherNetIP_TraceRecord* record, void* context);

 private:
  mutable std::mutex mutex_;
  std::size_t capacity_;
  std::deque<TracedPacket> packets_;
  std::uint64_t added_ = 0;
};

}  // namespace quillmar
