// The originator's side of one class 1 connection: producing O->T, consuming T->O, timing and time-out.
#include "eip/library/access/io_connection.h"

#include <algorithm>
#include <cstring>

namespace quillmar::eip {

namespace {

// Before the first T->O packet the watchdog waits at least this long: a device may take a
// while to produce after it accepted the connection.
constexpr std::chrono::seconds kFirstPacketWait{10};

std::int64_t nowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

IoConnection::IoConnection(const IoConnectionSetup& setup)
    : setup_(setup),
      output_(setup.connectionType == EtherNetIP_IoExclusiveOwner ? setup.o2tDataSize : 0, 0),
      nextSend_(SteadyClock::now()),
      opened_(SteadyClock::now()),
      intervals_(setup.t2oApiMicroseconds) {}

std::vector<std::uint8_t> IoConnection::datagramLocked() {
  if (changed_) {
    ++o2tCipSequence_;
    changed_ = false;
  }
  IoPacket packet;
  packet.connectionId = setup_.o2tConnectionId;
  packet.encapsulationSequence = ++o2tSequence_;
  packet.cipSequence = o2tCipSequence_;
  if (owner()) packet.payload = withRunIdleHeader(run_, output_);
  ++sent_;
  return packet.encode().value_or(std::vector<std::uint8_t>{});
}

std::optional<std::vector<std::uint8_t>> IoConnection::dueDatagram(SteadyClock::time_point now,
                                                                   SteadyClock::time_point& wake) {
  std::lock_guard lock(mutex_);
  if (state_ != EtherNetIP_IoStateOpen) return std::nullopt;
  const auto rpi = std::chrono::microseconds(std::max<std::uint32_t>(setup_.o2tApiMicroseconds, 100));
  std::optional<std::vector<std::uint8_t>> datagram;
  if (now >= nextSend_) {
    datagram = datagramLocked();
    nextSend_ += rpi;
    // A sender that fell behind (a stalled thread) starts afresh instead of sending a burst.
    if (nextSend_ < now) nextSend_ = now + rpi;
  }
  wake = std::min(wake, nextSend_);
  return datagram;
}

std::optional<std::vector<std::uint8_t>> IoConnection::finalIdleDatagram() {
  std::lock_guard lock(mutex_);
  if (!owner() || state_ != EtherNetIP_IoStateOpen) return std::nullopt;
  if (run_) changed_ = true;
  run_ = false;
  return datagramLocked();
}

void IoConnection::deliver(const IoPacket& packet, SteadyClock::time_point arrival) {
  std::lock_guard lock(mutex_);
  if (state_ != EtherNetIP_IoStateOpen) return;
  if (sequences_.accept(packet.encapsulationSequence) != IoSequenceTracker::Verdict::kNew) return;
  QueuedPacket queued;
  queued.timeMicroseconds = nowMicroseconds();
  queued.sequence = packet.encapsulationSequence;
  queued.cipSequence = packet.cipSequence;
  if (lastArrival_) {
    const auto interval =
        std::chrono::duration_cast<std::chrono::microseconds>(arrival - *lastArrival_).count();
    intervals_.add(interval);
    queued.intervalMilliseconds = static_cast<double>(interval) / 1000.0;
  }
  lastArrival_ = arrival;
  queued.data = packet.payload;
  if (queue_.size() >= ETHERNETIP_IO_QUEUE_LIMIT) {
    queue_.pop_front();
    ++discarded_;
  }
  queue_.push_back(std::move(queued));
  arrived_.notify_all();
}

void IoConnection::countMalformed() {
  std::lock_guard lock(mutex_);
  ++malformed_;
}

bool IoConnection::checkTimeout(SteadyClock::time_point now) {
  std::lock_guard lock(mutex_);
  if (state_ != EtherNetIP_IoStateOpen) return false;
  const auto limit =
      std::chrono::microseconds(static_cast<std::uint64_t>(setup_.t2oApiMicroseconds) * setup_.timeoutFactor);
  const bool late = lastArrival_ ? now - *lastArrival_ > limit
                                 : now - opened_ > std::max<SteadyClock::duration>(limit, kFirstPacketWait);
  if (!late) return false;
  state_ = EtherNetIP_IoStateTimedOut;
  run_ = false;  // a lost connection never comes back in Run
  arrived_.notify_all();
  return true;
}

void IoConnection::markClosed() {
  std::lock_guard lock(mutex_);
  state_ = EtherNetIP_IoStateClosed;
  run_ = false;
  arrived_.notify_all();
}

bool IoConnection::setOutput(std::span<const std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  if (!owner() || data.size() > output_.size()) return false;
  std::vector<std::uint8_t> next(output_.size(), 0);
  std::copy(data.begin(), data.end(), next.begin());
  if (next != output_) changed_ = true;
  output_ = std::move(next);
  return true;
}

bool IoConnection::setRun(bool run) {
  std::lock_guard lock(mutex_);
  if (!owner() || state_ != EtherNetIP_IoStateOpen) return false;
  if (run != run_) changed_ = true;
  run_ = run;
  return true;
}

bool IoConnection::receive(std::uint32_t timeoutMilliseconds, EtherNetIP_IoPacket& packet,
                           unsigned char* data, std::uint32_t capacity) {
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                    [this] { return !queue_.empty() || state_ != EtherNetIP_IoStateOpen; });
  if (queue_.empty()) return false;
  QueuedPacket queued = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(queued.data.size(), capacity));
  if (length > 0 && data) std::memcpy(data, queued.data.data(), length);
  packet.timeMicroseconds = queued.timeMicroseconds;
  packet.sequence = queued.sequence;
  packet.cipSequence = queued.cipSequence;
  packet.intervalMilliseconds = queued.intervalMilliseconds;
  packet.length = data ? length : 0;
  return true;
}

EtherNetIP_IoStatistics IoConnection::statistics() const {
  std::lock_guard lock(mutex_);
  EtherNetIP_IoStatistics figures{};
  figures.state = state_;
  figures.o2tConnectionId = setup_.o2tConnectionId;
  figures.t2oConnectionId = setup_.t2oConnectionId;
  figures.o2tApiMicroseconds = setup_.o2tApiMicroseconds;
  figures.t2oApiMicroseconds = setup_.t2oApiMicroseconds;
  figures.timeoutMilliseconds = static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(setup_.t2oApiMicroseconds) * setup_.timeoutFactor / 1000);
  figures.t2oAddress = setup_.t2oAddress;
  figures.t2oPort = setup_.t2oPort;
  figures.o2tRun = owner() ? (run_ ? 1 : 0) : -1;
  figures.t2oRun = -1;
  figures.packetsSent = sent_;
  figures.packetsReceived = intervals_.count() + (lastArrival_ ? 1 : 0);
  figures.lost = sequences_.lost();
  figures.duplicated = sequences_.duplicated();
  figures.outOfOrder = sequences_.outOfOrder();
  figures.malformed = malformed_;
  figures.discarded = discarded_;
  figures.intervalMeanMilliseconds = intervals_.meanMilliseconds();
  figures.intervalMinMilliseconds = intervals_.minMilliseconds();
  figures.intervalMaxMilliseconds = intervals_.maxMilliseconds();
  figures.deviationP99Milliseconds = intervals_.deviationP99Milliseconds();
  return figures;
}

}  // namespace quillmar::eip
