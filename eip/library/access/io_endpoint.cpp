// The I/O endpoint's sockets and its thread: O->T production at each RPI, T->O dispatch, time-outs.
#include "eip/library/access/io_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "eip/library/access/eip_error.h"
#include "eip/library/access/packet_trace.h"

namespace quillmar::eip {

namespace {

// Between datagrams the thread looks at the time-outs at least this often.
constexpr auto kLongestWait = std::chrono::milliseconds(20);
constexpr std::size_t kLargestDatagram = 65536;

std::string systemError(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

sockaddr_in socketAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in socket{};
  socket.sin_family = AF_INET;
  socket.sin_port = htons(port);
  socket.sin_addr.s_addr = htonl(address);
  return socket;
}

int openUdp(std::uint32_t address, std::uint16_t port, bool shared) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw EipError(systemError("socket"));
  if (shared) {
    // Several originators on one host may watch one group; each gets every datagram.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  const sockaddr_in local = socketAddress(address, port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    const std::string error = systemError("bind");
    ::close(fd);
    throw EipError(error, FailureKind::kBadArguments);
  }
  return fd;
}

std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::pair<std::uint32_t, std::uint16_t>, std::weak_ptr<IoEndpoint>>& registry() {
  static std::map<std::pair<std::uint32_t, std::uint16_t>, std::weak_ptr<IoEndpoint>> endpoints;
  return endpoints;
}

}  // namespace

std::shared_ptr<IoEndpoint> IoEndpoint::obtain(std::uint32_t localAddress, std::uint16_t localPort) {
  std::lock_guard lock(registryMutex());
  auto& slot = registry()[{localAddress, localPort}];
  if (auto existing = slot.lock()) return existing;
  std::shared_ptr<IoEndpoint> endpoint(new IoEndpoint(localAddress, localPort));
  slot = endpoint;
  // A port chosen by the system is known only now; remember it under that too.
  if (localPort == 0) registry()[{localAddress, endpoint->port()}] = endpoint;
  return endpoint;
}

IoEndpoint::IoEndpoint(std::uint32_t localAddress, std::uint16_t localPort) : address_(localAddress) {
  fd_ = openUdp(localAddress, localPort, false);
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
  port_ = ntohs(bound.sin_port);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) {
    ::close(fd_);
    throw EipError(systemError("eventfd"));
  }
  thread_ = std::thread([this] { serve(); });
}

IoEndpoint::~IoEndpoint() {
  stopping_ = true;
  wake();
  if (thread_.joinable()) thread_.join();
  for (auto& [key, group] : groups_) ::close(group.fd);
  for (const int fd : retired_) ::close(fd);
  ::close(wakeFd_);
  ::close(fd_);
}

void IoEndpoint::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

void IoEndpoint::joinGroup(std::uint32_t group, std::uint16_t port, std::uint32_t interfaceAddress) {
  std::lock_guard lock(mutex_);
  Group& entry = groups_[{group, port}];
  if (entry.users++ > 0) return;
  try {
    entry.fd = openUdp(group, port, true);
    // Only the groups this socket joined, not every group the host has joined.
    const int off = 0;
    ::setsockopt(entry.fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
    ip_mreqn request{};
    request.imr_multiaddr.s_addr = htonl(group);
    request.imr_address.s_addr = htonl(interfaceAddress);
    if (::setsockopt(entry.fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0) {
      throw EipError(systemError("joining the multicast group"));
    }
  } catch (...) {
    if (entry.fd >= 0) ::close(entry.fd);
    groups_.erase({group, port});
    throw;
  }
  wake();
}

void IoEndpoint::leaveGroup(std::uint32_t group, std::uint16_t port) {
  std::lock_guard lock(mutex_);
  auto found = groups_.find({group, port});
  if (found == groups_.end() || --found->second.users > 0) return;
  retired_.push_back(found->second.fd);  // closing leaves the group
  groups_.erase(found);
  wake();
}

void IoEndpoint::add(const std::shared_ptr<IoConnection>& connection) {
  {
    std::lock_guard lock(mutex_);
    connections_.push_back(connection);
  }
  wake();
}

void IoEndpoint::remove(const std::shared_ptr<IoConnection>& connection) {
  std::lock_guard lock(mutex_);
  std::erase(connections_, connection);
}

void IoEndpoint::sendNow(const IoConnection& connection, const std::vector<std::uint8_t>& datagram) {
  sendTo(connection, datagram);
}

bool IoEndpoint::TraceBudget::take(std::chrono::steady_clock::time_point now) {
  if (now - second >= std::chrono::seconds(1)) {
    second = now;
    used = 0;
  }
  if (used >= kTracedPerSecond) return false;
  ++used;
  return true;
}

void IoEndpoint::sendTo(const IoConnection& connection, const std::vector<std::uint8_t>& datagram) {
  const IoConnectionSetup& setup = connection.setup();
  const sockaddr_in to = socketAddress(setup.targetAddress, setup.targetPort);
  ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  bool traced = false;
  if (PacketTrace::active()) {
    std::lock_guard lock(traceMutex_);
    traced = sentTraces_.take(std::chrono::steady_clock::now());
  }
  if (traced) {
    PacketTrace::record(EtherNetIP_TraceSent,
                        {.transport = EtherNetIP_TraceUdp,
                         .localAddress = address_,
                         .localPort = port_,
                         .peerAddress = setup.targetAddress,
                         .peerPort = setup.targetPort},
                        datagram);
  }
}

void IoEndpoint::drain(int fd, bool unicast) {
  std::vector<std::uint8_t> buffer(kLargestDatagram);
  for (;;) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0) return;
    const auto arrival = IoConnection::SteadyClock::now();
    const std::span<const std::uint8_t> datagram(buffer.data(), static_cast<std::size_t>(got));
    const std::uint32_t sender = ntohl(from.sin_addr.s_addr);
    if (PacketTrace::active() && receivedTraces_.take(arrival)) {
      PacketTrace::record(EtherNetIP_TraceReceived,
                          {.transport = EtherNetIP_TraceUdp,
                           .localAddress = address_,
                           .localPort = port_,
                           .peerAddress = sender,
                           .peerPort = ntohs(from.sin_port)},
                          datagram);
    }
    const auto packet = IoPacket::decode(datagram);
    std::lock_guard lock(mutex_);
    for (const auto& connection : connections_) {
      const IoConnectionSetup& setup = connection->setup();
      // Only the device a connection was opened with may feed it.
      if (setup.targetAddress != sender || setup.multicast == unicast) continue;
      if (!packet) {
        connection->countMalformed();
      } else if (packet->connectionId == setup.t2oConnectionId) {
        connection->deliver(*packet, arrival);
      }
    }
  }
}

void IoEndpoint::serve() {
  std::vector<pollfd> polled;
  while (!stopping_) {
    const auto now = IoConnection::SteadyClock::now();
    auto wakeAt = now + kLongestWait;
    std::vector<std::shared_ptr<IoConnection>> connections;
    {
      std::lock_guard lock(mutex_);
      connections = connections_;
      for (const int fd : retired_) ::close(fd);
      retired_.clear();
      polled.assign({{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}});
      for (const auto& [key, group] : groups_) polled.push_back({group.fd, POLLIN, 0});
    }
    for (const auto& connection : connections) {
      if (auto datagram = connection->dueDatagram(now, wakeAt)) sendTo(*connection, *datagram);
      connection->checkTimeout(now);
    }
    const auto left =
        std::max(wakeAt - IoConnection::SteadyClock::now(), IoConnection::SteadyClock::duration::zero());
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{.tv_sec = static_cast<time_t>(nanoseconds / 1000000000),
                           .tv_nsec = static_cast<long>(nanoseconds % 1000000000)};
    if (::ppoll(polled.data(), polled.size(), &timeout, nullptr) <= 0) continue;
    if (polled[1].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
    }
    if (polled[0].revents & POLLIN) drain(fd_, true);
    for (std::size_t i = 2; i < polled.size(); ++i) {
      if (polled[i].revents & POLLIN) drain(polled[i].fd, false);
    }
  }
}

}  // namespace quillmar::eip
