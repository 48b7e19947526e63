// The process's one trace registration, guarded so that a replaced callback never runs again.
#include "eip/library/access/packet_trace.h"

#include <chrono>
#include <mutex>
#include <shared_mutex>

namespace quillmar::eip {

namespace {

struct Registration {
  std::shared_mutex mutex;  // shared while a callback runs, exclusive while it is replaced
  EtherNetIP_TraceCallback callback = nullptr;
  void* context = nullptr;
};

Registration& registration() {
  static Registration instance;
  return instance;
}

}  // namespace

std::atomic<bool> PacketTrace::enabled_{false};

void PacketTrace::record(std::int32_t direction, const Ends& ends,
                         std::span<const std::uint8_t> bytes) noexcept {
  Registration& current = registration();
  std::shared_lock lock(current.mutex);
  if (current.callback == nullptr) return;
  EtherNetIP_TraceRecord record{};
  record.direction = direction;
  record.transport = ends.transport;
  record.localAddress = ends.localAddress;
  record.peerAddress = ends.peerAddress;
  record.localPort = ends.localPort;
  record.peerPort = ends.peerPort;
  record.timeMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
  record.bytes = bytes.data();
  record.length = static_cast<std::uint32_t>(bytes.size());
  current.callback(&record, current.context);
}

void PacketTrace::setCallback(EtherNetIP_TraceCallback callback, void* context) noexcept {
  Registration& current = registration();
  std::unique_lock lock(current.mutex);
  current.callback = callback;
  current.context = context;
  enabled_.store(callback != nullptr, std::memory_order_relaxed);
}

}  // namespace quillmar::eip
