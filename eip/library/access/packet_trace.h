// The packet trace: hands every encapsulation packet sent or received to the registered callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "eip/library/api/ethernetip_api.h"

namespace quillmar::eip {

// One registration for the whole process. The calls that send and receive ask `active()`
// first, so without a callback a packet costs one relaxed atomic load and nothing is copied.
class PacketTrace {
 public:
  struct Ends {
    std::int32_t transport = EtherNetIP_TraceTcp;
    std::uint32_t localAddress = 0;
    std::uint16_t localPort = 0;
    std::uint32_t peerAddress = 0;
    std::uint16_t peerPort = 0;
  };

  static bool active() noexcept { return enabled_.load(std::memory_order_relaxed); }
  // Calls the callback, if one is still registered, on the calling thread.
  static void record(std::int32_t direction, const Ends& ends, std::span<const std::uint8_t> bytes) noexcept;
  // Replaces the registration; returns once no callback of the old one runs any more.
  static void setCallback(EtherNetIP_TraceCallback callback, void* context) noexcept;

 private:
  static std::atomic<bool> enabled_;
};

}  // namespace quillmar::eip
