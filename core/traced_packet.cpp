// Taking trace records over from the library and keeping the newest in a ring.
#include "core/traced_packet.h"

namespace quillmar {

TracedPacket TracedPacket::FromRecord(const EtherNetIP_TraceRecord& record) {
  TracedPacket packet;
  packet.sent = record.direction == EtherNetIP_TraceSent;
  packet.udp = record.transport == EtherNetIP_TraceUdp;
  packet.local_address = record.localAddress;
  packet.local_port = record.localPort;
  packet.peer_address = record.peerAddress;
  packet.peer_port = record.peerPort;
  packet.time_microseconds = record.timeMicroseconds;
  if (record.bytes != nullptr) packet.bytes.assign(record.bytes, record.bytes + record.length);
  return packet;
}

void PacketTraceRing::Add(TracedPacket packet) {
  std::lock_guard lock(mutex_);
  packet.number = ++added_;
  if (capacity_ == 0) return;
  if (packets_.size() == capacity_) packets_.pop_front();
  packets_.push_back(std::move(packet));
}

std::vector<TracedPacket> PacketTraceRing::Snapshot() const {
  std::lock_guard lock(mutex_);
  return {packets_.begin(), packets_.end()};
}

void PacketTraceRing::Clear() {
  std::lock_guard lock(mutex_);
  packets_.clear();
}

std::uint64_t PacketTraceRing::added() const {
  std::lock_guard lock(mutex_);
  return added_;
}

void PacketTraceRing::OnRecord(const EtherNetIP_TraceRecord* record, void* context) {
  if (record == nullptr || context == nullptr) return;
  static_cast<PacketTraceRing*>(context)->Add(TracedPacket::FromRecord(*record));
}

}  // namespace quillmar
