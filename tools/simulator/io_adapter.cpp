// Class 1 I/O of the simulated adapter: which Forward Opens it takes, what it produces at each RPI, its
// time-outs.
#include "tools/simulator/io_adapter.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bytes/byte_writer.h"
#include "eip/library/wire/io_connection_path.h"
#include "eip/library/wire/io_packet.h"
#include "eip/library/wire/socket_address_item.h"
#include "tools/simulator/router_answer.h"

namespace quillmar::simulator {

namespace {

using eip::ConnectionKind;
using eip::IoForwardOpenRequest;
using eip::MessageRouterResponse;

constexpr std::uint16_t kConnectionInUse = 0x0100;
constexpr std::uint16_t kOwnershipConflict = 0x0106;
constexpr std::uint16_t kInvalidNetworkParameter = 0x0108;
constexpr std::uint16_t kInvalidConnectionSize = 0x0109;
constexpr std::uint16_t kInvalidApplicationPath = 0x0117;
constexpr std::uint16_t kInconsistentConfigurationPath = 0x0118;
constexpr std::uint16_t kListenOnlyWithoutOwner = 0x0119;
constexpr std::uint16_t kSequenceCountBytes = 2;
constexpr std::uint16_t kRunIdleHeaderBytes = 4;
// The CIP scheme for multicast groups: 32 groups per device from 239.192.1.0 on, the device's
// host number (its address under the netmask) choosing the block.
constexpr std::uint32_t kMulticastBase = 0xEFC00100;  // 239.192.1.0
constexpr std::uint32_t kLoopbackNetmask = 0xFF000000;
constexpr auto kFirstPacketWait = std::chrono::seconds(10);

MessageRouterResponse refuse(std::uint8_t service, const IoForwardOpenRequest& request,
                             std::vector<std::uint16_t> extended) {
  eip::IoForwardOpenFailure failure{.connectionSerial = request.connectionSerial,
                                    .originatorVendorId = request.originatorVendorId,
                                    .originatorSerial = request.originatorSerial,
                                    .remainingPathSize = 0};
  return answer(service, cip::kConnectionFailure, failure.encode(), std::move(extended));
}

sockaddr_in socketAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in socket{};
  socket.sin_family = AF_INET;
  socket.sin_port = htons(port);
  socket.sin_addr.s_addr = htonl(address);
  return socket;
}

}  // namespace

IoAdapter::IoAdapter(IoAdapterConfig config, std::uint32_t bindAddress)
    : config_(std::move(config)), bindAddress_(bindAddress) {
  for (const IoAssembly& assembly : config_.assemblies) assemblies_[assembly.instance] = assembly.data;
}

IoAdapter::~IoAdapter() {
  stop();
}

std::string IoAdapter::start() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return std::string("io socket: ") + std::strerror(errno);
  const sockaddr_in local = socketAddress(bindAddress_, config_.ioPort);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    const std::string error = std::string("bind io port: ") + std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    return error;
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
  port_ = ntohs(bound.sin_port);
  // Multicast leaves through our own (loopback) interface only, and never past one hop.
  in_addr own{};
  own.s_addr = htonl(bindAddress_);
  ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &own, sizeof own);
  const unsigned char ttl = 1;
  ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  stopping_ = false;
  thread_ = std::thread([this] { serve(); });
  return {};
}

void IoAdapter::stop() {
  if (thread_.joinable()) {
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  if (fd_ >= 0) ::close(fd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  fd_ = wakeFd_ = -1;
}

bool IoAdapter::canMulticast() const {
  // Only where our interface is made for multicast (a test's own network namespace): on a
  // plain loopback a group datagram could take the default route instead.
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool able = false;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    const bool ours = (ntohl(address->sin_addr.s_addr) >> 24) == (bindAddress_ >> 24);
    if (ours && (entry->ifa_flags & IFF_LOOPBACK) && (entry->ifa_flags & IFF_MULTICAST)) able = true;
  }
  ::freeifaddrs(list);
  return able;
}

std::uint32_t IoAdapter::groupFor(std::size_t index) const {
  const std::uint32_t host = bindAddress_ & ~kLoopbackNetmask;
  return kMulticastBase + ((host - 1) & 0x3FF) * 32 + static_cast<std::uint32_t>(index % 32);
}

std::optional<MessageRouterResponse> IoAdapter::handle(const eip::MessageRouterRequest& request,
                                                       const eip::CommonPacketFormat& items,
                                                       std::uint32_t originatorAddress,
                                                       std::vector<eip::CpfItem>& replyItems) {
  // The Connection Manager: class 6, instance 1, in the 8-bit forms.
  const std::vector<std::uint8_t> manager{cip::kLogicalClass8, cip::kConnectionManagerClass,
                                          cip::kLogicalInstance8, 0x01};
  if (request.path != manager) return std::nullopt;
  if (request.service == eip::kForwardOpenService || request.service == eip::kLargeForwardOpenService) {
    const auto decoded =
        IoForwardOpenRequest::decode(request.data, request.service == eip::kLargeForwardOpenService);
    if (!decoded || decoded->transportTrigger != eip::kClass1CyclicTransport) return std::nullopt;
    return forwardOpen(request, items, originatorAddress, replyItems);
  }
  if (request.service == eip::kForwardCloseService) {
    const auto decoded = eip::IoForwardCloseRequest::decode(request.data);
    if (!decoded) return std::nullopt;
    std::lock_guard lock(mutex_);
    const bool ours = std::any_of(connections_.begin(), connections_.end(), [&](const Connection& c) {
      return c.connectionSerial == decoded->connectionSerial && c.vendorId == decoded->originatorVendorId &&
             c.originatorSerial == decoded->originatorSerial;
    });
    if (!ours) return std::nullopt;
    for (std::size_t i = 0; i < connections_.size(); ++i) {
      const Connection& c = connections_[i];
      if (c.connectionSerial == decoded->connectionSerial && c.vendorId == decoded->originatorVendorId &&
          c.originatorSerial == decoded->originatorSerial) {
        dropLocked(i);
        break;
      }
    }
    ByteWriter data;
    data.u16le(decoded->connectionSerial);
    data.u16le(decoded->originatorVendorId);
    data.u32le(decoded->originatorSerial);
    data.u8(0);  // application reply size
    data.u8(0);  // reserved
    return answer(request.service, 0, data.take());
  }
  return std::nullopt;
}

std::optional<std::uint16_t> IoAdapter::wrongSize(const IoForwardOpenRequest& request,
                                                  const IoConnectionPoint& point) const {
  const IoAssembly* produced = config_.assembly(point.t2oInstance);
  const IoAssembly* consumed = config_.assembly(point.o2tInstance);
  const auto t2oWanted = static_cast<std::uint16_t>(produced->size + kSequenceCountBytes);
  if (request.t2oParameters.size != t2oWanted) return t2oWanted;
  const bool heartbeat = point.kind != IoPointKind::kExclusiveOwner;
  const auto o2tWanted = static_cast<std::uint16_t>(
      heartbeat ? kSequenceCountBytes : consumed->size + kSequenceCountBytes + kRunIdleHeaderBytes);
  // A heartbeat is taken with or without its sequence count counted, as originators differ.
  const bool o2tGood =
      request.o2tParameters.size == o2tWanted || (heartbeat && request.o2tParameters.size == 0);
  if (!o2tGood) return o2tWanted;
  return std::nullopt;
}

MessageRouterResponse IoAdapter::forwardOpen(const eip::MessageRouterRequest& message,
                                             const eip::CommonPacketFormat& items, std::uint32_t originator,
                                             std::vector<eip::CpfItem>& replyItems) {
  const std::uint8_t service = message.service;
  const IoForwardOpenRequest request =
      *IoForwardOpenRequest::decode(message.data, service == eip::kLargeForwardOpenService);
  const auto path = eip::IoConnectionPath::decode(request.connectionPath);
  if (!path || path->classId != cip::kAssemblyClass || !path->o2tPoint)
    return refuse(service, request, {kInvalidApplicationPath});
  const IoConnectionPoint* point = nullptr;
  for (const IoConnectionPoint& candidate : config_.points) {
    if (candidate.o2tInstance == *path->o2tPoint && candidate.t2oInstance == *path->t2oPoint)
      point = &candidate;
  }
  if (!point) return refuse(service, request, {kInvalidApplicationPath});
  if (point->configInstance && path->configInstance && *point->configInstance != *path->configInstance) {
    return refuse(service, request, {kInconsistentConfigurationPath});
  }
  if (request.o2tParameters.kind != ConnectionKind::kPointToPoint ||
      (request.t2oParameters.kind != ConnectionKind::kPointToPoint &&
       request.t2oParameters.kind != ConnectionKind::kMulticast) ||
      request.o2tRpiMicroseconds == 0 || request.t2oRpiMicroseconds == 0) {
    return refuse(service, request, {kInvalidNetworkParameter});
  }
  if (const auto wanted = wrongSize(request, *point))
    return refuse(service, request, {kInvalidConnectionSize, *wanted});
  const bool multicast = request.t2oParameters.kind == ConnectionKind::kMulticast;

  std::lock_guard lock(mutex_);
  for (const Connection& c : connections_) {
    if (c.connectionSerial == request.connectionSerial && c.vendorId == request.originatorVendorId &&
        c.originatorSerial == request.originatorSerial) {
      return refuse(service, request, {kConnectionInUse});
    }
    if (point->kind == IoPointKind::kExclusiveOwner && c.kind == IoPointKind::kExclusiveOwner &&
        c.o2tInstance == point->o2tInstance) {
      return refuse(service, request, {kOwnershipConflict});
    }
  }
  // A multicast T->O of this assembly that runs already is shared; listen only needs one
  // that a connection other than listen only keeps.
  Stream* shared = nullptr;
  if (multicast) {
    for (auto& [id, stream] : streams_) {
      if (!stream.multicast || stream.instance != point->t2oInstance) continue;
      const bool kept = std::any_of(connections_.begin(), connections_.end(), [&](const Connection& c) {
        return c.streamId == id && c.kind != IoPointKind::kListenOnly;
      });
      if (kept) shared = &stream;
    }
  }
  // Listen only shares a multicast T->O that someone else keeps; alone it is refused so.
  if (point->kind == IoPointKind::kListenOnly && !shared)
    return refuse(service, request, {kListenOnlyWithoutOwner});
  if (multicast && !shared && !canMulticast()) return refuse(service, request, {kInvalidNetworkParameter});

  if (!path->configData.empty() && path->configInstance) {
    auto found = assemblies_.find(*path->configInstance);
    if (found != assemblies_.end()) {
      std::copy_n(path->configData.begin(), std::min(path->configData.size(), found->second.size()),
                  found->second.begin());
    }
  }
  if (!shared) {
    Stream stream;
    stream.instance = point->t2oInstance;
    stream.rpiMicroseconds = request.t2oRpiMicroseconds;
    stream.multicast = multicast;
    stream.next = Clock::now();
    if (multicast) {
      stream.connectionId = nextId_++;
      stream.destination = groupFor(streams_.size());
      stream.port = port_;
    } else {
      stream.connectionId = request.t2oConnectionId;
      stream.destination = originator;
      stream.port = eip::kIoUdpPort;
      for (const eip::CpfItem& item : items.items) {
        const auto socket = eip::SocketAddressItem::decode(item.data);
        if (item.typeId == static_cast<std::uint16_t>(eip::CpfItemType::kSocketAddressInfoTToO) && socket &&
            socket->port != 0)
          stream.port = socket->port;
      }
      // Two originators may pick the same id; ours must tell their streams apart.
      while (streams_.count(stream.connectionId)) ++stream.connectionId;
    }
    shared = &streams_.emplace(stream.connectionId, stream).first->second;
  }
  Connection connection;
  connection.kind = point->kind;
  connection.connectionSerial = request.connectionSerial;
  connection.vendorId = request.originatorVendorId;
  connection.originatorSerial = request.originatorSerial;
  connection.originator = originator;
  connection.o2tInstance = point->o2tInstance;
  connection.o2tConnectionId = nextId_++;
  connection.o2tRpiMicroseconds = request.o2tRpiMicroseconds;
  connection.timeoutFactor = request.timeoutFactor();
  connection.streamId = shared->connectionId;
  connection.lastHeard = Clock::now();
  connections_.push_back(connection);
  counts_.connections = connections_.size();

  eip::IoForwardOpenSuccess success{.o2tConnectionId = connection.o2tConnectionId,
                                    .t2oConnectionId = shared->connectionId,
                                    .connectionSerial = request.connectionSerial,
                                    .originatorVendorId = request.originatorVendorId,
                                    .originatorSerial = request.originatorSerial,
                                    .o2tApiMicroseconds = request.o2tRpiMicroseconds,
                                    .t2oApiMicroseconds = shared->rpiMicroseconds,
                                    .applicationReply = {}};
  if (port_ != eip::kIoUdpPort) {
    replyItems.push_back({static_cast<std::uint16_t>(eip::CpfItemType::kSocketAddressInfoOToT),
                          eip::SocketAddressItem{.port = port_, .address = 0}.encode()});
  }
  if (multicast) {
    replyItems.push_back(
        {static_cast<std::uint16_t>(eip::CpfItemType::kSocketAddressInfoTToO),
         eip::SocketAddressItem{.port = shared->port, .address = shared->destination}.encode()});
  }
  return answer(service, 0, success.encode());
}

void IoAdapter::dropLocked(std::size_t index) {
  const Connection gone = connections_[index];
  connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
  if (gone.kind == IoPointKind::kExclusiveOwner) {
    applyOutputsLocked(gone.o2tInstance, {}, false);
    counts_.ownerRun = false;
  }
  // Listen only connections end with the last connection that keeps their stream.
  const auto keeps = [&](std::uint32_t stream) {
    return std::any_of(connections_.begin(), connections_.end(), [&](const Connection& c) {
      return c.streamId == stream && c.kind != IoPointKind::kListenOnly;
    });
  };
  if (!keeps(gone.streamId)) {
    std::erase_if(connections_, [&](const Connection& c) { return c.streamId == gone.streamId; });
    streams_.erase(gone.streamId);
  }
  counts_.connections = connections_.size();
}

void IoAdapter::applyOutputsLocked(std::uint16_t o2tInstance, std::span<const std::uint8_t> data, bool run) {
  auto outputs = assemblies_.find(o2tInstance);
  if (outputs == assemblies_.end()) return;
  // Idle: the outputs take their safe state, all zero.
  std::fill(outputs->second.begin(), outputs->second.end(), 0);
  if (run) std::copy_n(data.begin(), std::min(data.size(), outputs->second.size()), outputs->second.begin());
  for (const IoAdapterConfig::Mirror& mirror : config_.mirrors) {
    if (mirror.output != o2tInstance) continue;
    auto& shown = assemblies_[mirror.input];
    if (mirror.offset >= shown.size()) continue;
    std::copy_n(outputs->second.begin(), std::min(outputs->second.size(), shown.size() - mirror.offset),
                shown.begin() + mirror.offset);
  }
}

void IoAdapter::consume(std::span<const std::uint8_t> datagram, std::uint32_t sender, Clock::time_point now) {
  const auto packet = eip::IoPacket::decode(datagram);
  if (!packet) return;
  std::lock_guard lock(mutex_);
  for (Connection& c : connections_) {
    if (c.o2tConnectionId != packet->connectionId || c.originator != sender) continue;
    if (c.lastSequence && static_cast<std::int32_t>(packet->encapsulationSequence - *c.lastSequence) <= 0) {
      ++counts_.o2tPacketsDropped;
      return;
    }
    c.lastSequence = packet->encapsulationSequence;
    c.lastHeard = now;
    c.heard = true;
    ++counts_.o2tPacketsAccepted;
    if (c.kind == IoPointKind::kExclusiveOwner) {
      const auto runIdle = eip::splitRunIdleHeader(packet->payload);
      if (!runIdle) return;
      counts_.ownerRun = runIdle->run;
      if (runIdle->run) ++counts_.o2tRunPackets;
      applyOutputsLocked(c.o2tInstance, runIdle->data, runIdle->run);
    }
    return;
  }
}

void IoAdapter::expire(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < connections_.size();) {
    const Connection& c = connections_[i];
    const auto limit =
        std::chrono::microseconds(static_cast<std::uint64_t>(c.o2tRpiMicroseconds) * c.timeoutFactor);
    const bool late = c.heard ? now - c.lastHeard > limit
                              : now - c.lastHeard > std::max<Clock::duration>(limit, kFirstPacketWait);
    if (late) {
      ++counts_.timeouts;
      dropLocked(i);
      i = 0;  // dropping may take listen only connections with it
    } else {
      ++i;
    }
  }
}

void IoAdapter::produce(Clock::time_point now, Clock::time_point& wake) {
  std::vector<std::pair<sockaddr_in, std::vector<std::uint8_t>>> datagrams;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, stream] : streams_) {
      if (now >= stream.next) {
        auto& data = assemblies_[stream.instance];
        if (std::find(config_.moving.begin(), config_.moving.end(), stream.instance) !=
            config_.moving.end()) {
          std::uint32_t counter = 0;
          for (std::size_t i = 0; i < 4 && i < data.size(); ++i) counter |= std::uint32_t{data[i]} << (8 * i);
          ++counter;
          for (std::size_t i = 0; i < 4 && i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(counter >> (8 * i));
        }
        if (data != stream.lastData || stream.sequence == 0) ++stream.cipSequence;
        stream.lastData = data;
        eip::IoPacket packet{.connectionId = id,
                             .encapsulationSequence = ++stream.sequence,
                             .cipSequence = stream.cipSequence,
                             .payload = data};
        if (auto bytes = packet.encode())
          datagrams.emplace_back(socketAddress(stream.destination, stream.port), *bytes);
        const auto rpi = std::chrono::microseconds(std::max<std::uint32_t>(stream.rpiMicroseconds, 100));
        stream.next += rpi;
        if (stream.next < now) stream.next = now + rpi;
      }
      wake = std::min(wake, stream.next);
    }
  }
  for (const auto& [to, bytes] : datagrams) {
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
}

void IoAdapter::serve() {
  std::vector<std::uint8_t> buffer(65536);
  while (!stopping_) {
    const auto now = Clock::now();
    auto wake = now + std::chrono::milliseconds(20);
    produce(now, wake);
    expire(now);
    pollfd polled[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const auto left = std::max(wake - Clock::now(), Clock::duration::zero());
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{.tv_sec = static_cast<time_t>(nanoseconds / 1000000000),
                           .tv_nsec = static_cast<long>(nanoseconds % 1000000000)};
    if (::ppoll(polled, 2, &timeout, nullptr) <= 0) continue;
    if (!(polled[0].revents & POLLIN)) continue;
    for (;;) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t got =
          ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (got < 0) break;
      consume({buffer.data(), static_cast<std::size_t>(got)}, ntohl(from.sin_addr.s_addr), Clock::now());
    }
  }
}

IoAdapterView IoAdapter::view() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

std::optional<std::vector<std::uint8_t>> IoAdapter::assemblyData(std::uint16_t instance) const {
  std::lock_guard lock(mutex_);
  auto found = assemblies_.find(instance);
  if (found == assemblies_.end()) return std::nullopt;
  return found->second;
}

void IoAdapter::setAssemblyData(std::uint16_t instance, std::span<const std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  auto found = assemblies_.find(instance);
  if (found == assemblies_.end()) return;
  std::copy_n(data.begin(), std::min(data.size(), found->second.size()), found->second.begin());
}

}  // namespace quillmar::simulator
