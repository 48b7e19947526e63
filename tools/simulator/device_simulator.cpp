// Sockets and threads of the simulated adapter; encapsulation framing and the fault switches.
#include "tools/simulator/device_simulator.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "eip/library/wire/common_packet_format.h"
#include "eip/library/wire/encapsulation_header.h"
#include "endpoint/ipv4_endpoint.h"
#include "tools/simulator/discovery_answers.h"
#include "tools/simulator/encapsulation_service.h"

namespace quillmar::simulator {

namespace {

using eip::EncapsulationCommand;
using eip::EncapsulationHeader;

constexpr std::size_t kAnswersPerBurst = 100;

bool isLoopback(std::uint32_t address) { return (address >> 24) == 127; }

bool sendAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

DeviceSimulator::DeviceSimulator(SimulatorConfig config)
    : config_(std::move(config)), model_(config_), faults_(config_.faults) {}

DeviceSimulator::~DeviceSimulator() { stop(); }

void DeviceSimulator::setFaults(const Faults& faults) {
  std::lock_guard lock(faultsMutex_);
  faults_ = faults;
}

Faults DeviceSimulator::faults() const {
  std::lock_guard lock(faultsMutex_);
  return faults_;
}

std::string DeviceSimulator::start() {
  const auto bind = ParseIpv4(config_.bindAddress.c_str());
  if (!bind || !isLoopback(*bind)) return "the simulator binds only to loopback addresses: " + config_.bindAddress;
  const std::string advertised = config_.advertisedAddress.empty() ? config_.bindAddress : config_.advertisedAddress;
  const auto advertisedAddress = ParseIpv4(advertised.c_str());
  if (!advertisedAddress) return "bad advertised address: " + advertised;
  advertisedAddress_ = *advertisedAddress;

  auto fail = [this](const char* what) {
    const std::string text = std::string(what) + ": " + std::strerror(errno);
    for (int* fd : {&listenFd_, &udpFd_, &udpUnicastFd_, &wakeFd_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    return text;
  };

  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return fail("socket");
  const int on = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(*bind);
  local.sin_port = htons(config_.tcpPort);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return fail("bind tcp");
  if (::listen(listenFd_, 128) != 0) return fail("listen");
  socklen_t length = sizeof local;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&local), &length);
  tcpPort_ = ntohs(local.sin_port);

  bindAddress_ = *bind;
  if (config_.udpPort) {
    // Several simulators share one discovery port (SO_REUSEADDR). A loopback broadcast is
    // delivered to every wildcard socket; a unicast search goes to the socket bound to that
    // very address, so only the simulator it names answers it.
    auto openUdp = [&](int& fd, std::uint32_t address, std::uint16_t port) {
      fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return false;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
      sockaddr_in where{};
      where.sin_family = AF_INET;
      where.sin_addr.s_addr = htonl(address);
      where.sin_port = htons(port);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) return false;
      socklen_t size = sizeof where;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size);
      udpPort_ = ntohs(where.sin_port);
      return true;
    };
    if (!openUdp(udpFd_, INADDR_ANY, *config_.udpPort)) return fail("bind udp");
    if (!openUdp(udpUnicastFd_, *bind, udpPort_)) return fail("bind udp");
  }
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) return fail("eventfd");

  if (config_.io.enabled()) {
    io_ = std::make_unique<IoAdapter>(config_.io, bindAddress_);
    const std::string ioError = io_->start();
    if (!ioError.empty()) {
      io_.reset();
      errno = EADDRINUSE;
      return fail(ioError.c_str());
    }
  }

  stopping_ = false;
  server_ = std::thread([this] { serve(); });
  return {};
}

void DeviceSimulator::stop() {
  if (!server_.joinable()) return;
  {
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopSignal_.notify_all();
  const std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
  server_.join();
  reapFinished(true);
  if (io_) io_->stop();
  for (int* fd : {&listenFd_, &udpFd_, &udpUnicastFd_, &wakeFd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void DeviceSimulator::reapFinished(bool all) {
  std::list<std::unique_ptr<Connection>> done;
  {
    std::lock_guard lock(connectionsMutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (all || (*it)->finished) {
        if (all) ::shutdown((*it)->fd, SHUT_RDWR);
        done.splice(done.end(), connections_, it++);
      } else {
        ++it;
      }
    }
  }
  for (auto& connection : done) {
    connection->thread.join();
    ::close(connection->fd);
  }
}

void DeviceSimulator::serve() {
  while (!stopping_) {
    pollfd entries[4] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {udpFd_, POLLIN, 0}, {udpUnicastFd_, POLLIN, 0}};
    const int count = udpFd_ >= 0 ? 4 : 2;
    // Connection time-outs are looked at ten times a second.
    const int ready = ::poll(entries, count, 100);
    const int pollError = errno;
    expireConnections();
    if (ready == 0) continue;
    if (ready < 0) {
      errno = pollError;
      if (errno == EINTR) continue;
      break;
    }
    if (entries[1].revents) break;
    if (count == 4 && entries[2].revents) answerListIdentity(udpFd_);
    if (count == 4 && entries[3].revents) answerListIdentity(udpUnicastFd_);
    if (entries[0].revents & POLLIN) {
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      reapFinished(false);
      const int number = ++connectionsAccepted_;
      auto connection = std::make_unique<Connection>();
      connection->fd = fd;
      connection->number = number;
      Connection* raw = connection.get();
      std::lock_guard lock(connectionsMutex_);
      connections_.push_back(std::move(connection));
      raw->thread = std::thread([this, raw, number] { serveConnection(raw, number); });
    }
  }
}

void DeviceSimulator::answerListIdentity(int fd) {
  std::uint8_t datagram[2048];
  sockaddr_in sender{};
  alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))];
  iovec buffer{datagram, sizeof datagram};
  msghdr message{};
  message.msg_name = &sender;
  message.msg_namelen = sizeof sender;
  message.msg_iov = &buffer;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t size = ::recvmsg(fd, &message, 0);
  if (size < 0) return;
  // Never answer anything that did not come from this machine's loopback.
  if (!isLoopback(ntohl(sender.sin_addr.s_addr))) return;
  if (fd == udpFd_) {
    // The wildcard socket also sees unicast datagrams for loopback addresses no simulator
    // holds; those are not for us. Broadcasts and our own address are.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level != IPPROTO_IP || header->cmsg_type != IP_PKTINFO) continue;
      in_pktinfo info;
      std::memcpy(&info, CMSG_DATA(header), sizeof info);
      const std::uint32_t destination = ntohl(info.ipi_addr.s_addr);
      const bool broadcast = destination == 0x7FFFFFFFu || !isLoopback(destination);
      if (!broadcast && destination != bindAddress_) return;
    }
  }
  record({ReceivedPacket::Transport::kUdp, 0, std::vector<std::uint8_t>(datagram, datagram + size)});
  const Faults faults = this->faults();
  if (faults.silent || faults.silentOnUdp) return;
  if (faults.delayMilliseconds != 0 && !waitOrStop(faults.delayMilliseconds)) return;
  auto request = eip::EncapsulationPacket::decode(std::span<const std::uint8_t>(datagram, static_cast<std::size_t>(size)));
  if (!request || request->header.command != static_cast<std::uint16_t>(EncapsulationCommand::kListIdentity))
    return;

  DiscoveryAnswerPlan plan;
  plan.identity = identityItem();
  plan.identities = config_.identitiesPerSearch;
  plan.malformed = faults.malformedAnswers;
  std::vector<std::vector<std::uint8_t>> answers = discoveryAnswers(request->header, plan);
  // A client keeps one answer per sender, so each further device of a many-device answer
  // speaks from a loopback address of its own, as separate devices would.
  const std::size_t firstGood = plan.malformed / 2;
  std::size_t sent = 0;
  for (std::size_t index = 0; index < answers.size(); ++index) {
    std::vector<std::uint8_t>& reply = answers[index];
    if (faults.corruption == ReplyCorruption::kTruncated) {
      reply.resize(reply.size() / 2);
    } else if (faults.corruption == ReplyCorruption::kMalformedCpf &&
               reply.size() > EncapsulationHeader::kSize + 4) {
      reply[EncapsulationHeader::kSize + 4] += 40;  // the item's length field
    }
    std::uint32_t from = 0;
    if (index > firstGood && index < firstGood + plan.identities) {
      constexpr std::uint32_t kLoopbackHosts = 0x00FFFFFE;  // 127.0.0.1 to 127.255.255.254
      from = 0x7F000000u + 1 +
             (bindAddress_ - 0x7F000001u + static_cast<std::uint32_t>(index - firstGood)) % kLoopbackHosts;
    }
    sendFromOwnAddress(fd, reply, sender, from);
    // A pause now and then, as answers from many devices spread out, so that a burst does
    // not overrun the client's receive buffer on a system with a small default.
    if (++sent % kAnswersPerBurst == 0 && !waitOrStop(1)) return;
  }
}

eip::IdentityItem DeviceSimulator::identityItem() const {
  const DeviceIdentity identity = model_.identity();
  eip::IdentityItem item;
  item.address = advertisedAddress_;
  item.port = config_.advertisedPort != 0 ? config_.advertisedPort : tcpPort_;
  item.vendorId = identity.vendorId;
  item.deviceType = identity.deviceType;
  item.productCode = identity.productCode;
  item.revisionMajor = identity.revisionMajor;
  item.revisionMinor = identity.revisionMinor;
  item.status = identity.status;
  item.serialNumber = identity.serialNumber;
  item.productName = identity.productName.substr(0, 255);
  item.state = identity.state;
  return item;
}

void DeviceSimulator::sendFromOwnAddress(int fd, std::span<const std::uint8_t> datagram,
                                         const sockaddr_in& to, std::uint32_t from) {
  // A device answers from its own address, whatever socket took the request: the client may
  // use that sender when the advertised address is unusable.
  iovec buffer{const_cast<std::uint8_t*>(datagram.data()), datagram.size()};
  alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr message{};
  message.msg_name = const_cast<sockaddr_in*>(&to);
  message.msg_namelen = sizeof to;
  message.msg_iov = &buffer;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = IPPROTO_IP;
  header->cmsg_type = IP_PKTINFO;
  header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  info.ipi_spec_dst.s_addr = htonl(from != 0 ? from : bindAddress_);
  std::memcpy(CMSG_DATA(header), &info, sizeof info);
  ::sendmsg(fd, &message, 0);
}

bool DeviceSimulator::waitOrStop(unsigned milliseconds) {
  std::unique_lock lock(stopMutex_);
  return !stopSignal_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_.load(); });
}

bool DeviceSimulator::receiveExact(int fd, std::uint8_t* buffer, std::size_t count) {
  std::size_t received = 0;
  while (received < count) {
    const ssize_t n = ::recv(fd, buffer + received, count - received, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    received += static_cast<std::size_t>(n);
  }
  return true;
}

void DeviceSimulator::record(ReceivedPacket packet) {
  if (config_.recordedPacketLimit == 0) return;
  std::lock_guard lock(receivedMutex_);
  if (received_.size() >= config_.recordedPacketLimit) received_.pop_front();
  received_.push_back(std::move(packet));
}

void DeviceSimulator::serveConnection(Connection* connection, int number) {
  const int fd = connection->fd;
  EncapsulationService service(model_, nextSessionHandle_, &connectionService_, number);
  service.answerListIdentityWith([this] { return identityItem(); });
  if (io_) {
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength);
    service.setIoAdapter(io_.get(), ntohl(peer.sin_addr.s_addr));
  }
  std::vector<std::uint8_t> packet;
  bool clientCloses = false;
  for (;;) {
    packet.resize(EncapsulationHeader::kSize);
    if (!receiveExact(fd, packet.data(), packet.size())) break;
    ByteReader headerReader(packet);
    const EncapsulationHeader header = *EncapsulationHeader::decode(headerReader);
    packet.resize(EncapsulationHeader::kSize + header.length);
    if (!receiveExact(fd, packet.data() + EncapsulationHeader::kSize, header.length)) break;
    record({ReceivedPacket::Transport::kTcp, number, packet});
    const std::span<const std::uint8_t> data(packet.data() + EncapsulationHeader::kSize, header.length);

    const Faults faults = this->faults();
    if (faults.silent) continue;
    const bool unregister =
        header.command == static_cast<std::uint16_t>(EncapsulationCommand::kUnRegisterSession);
    if (!unregister && faults.delayMilliseconds != 0 && !waitOrStop(faults.delayMilliseconds)) break;
    const ServiceStep step = service.answer(header, data, faults);
    if (!step.reply.empty() && !sendAll(fd, step.reply)) break;
    if (step.repeatAfterMilliseconds != 0 && !step.reply.empty()) {
      if (!waitOrStop(step.repeatAfterMilliseconds) || !sendAll(fd, step.reply)) break;
    }
    if (step.then == ServiceStep::Then::kClose) break;
    if (step.then == ServiceStep::Then::kWaitForClientClose) {
      clientCloses = true;
      break;
    }
  }
  if (clientCloses) {
    // Like adapters that leave the connection to the client: read and drop until it closes
    // (or the simulator stops, which shuts the socket down).
    std::uint8_t discard[256];
    while (::recv(fd, discard, sizeof discard, 0) > 0) {
    }
  }
  // Closing first after UnRegisterSession keeps the TIME_WAIT state on this side.
  ::shutdown(fd, SHUT_RDWR);
  connectionService_.dropOwner(number);
  connection->finished = true;
}

std::vector<ReceivedPacket> DeviceSimulator::receivedPackets() const {
  std::lock_guard lock(receivedMutex_);
  return {received_.begin(), received_.end()};
}

std::vector<std::uint16_t> DeviceSimulator::receivedCommands() const {
  std::vector<std::uint16_t> commands;
  for (const ReceivedPacket& packet : receivedPackets()) {
    if (packet.transport != ReceivedPacket::Transport::kTcp) continue;
    ByteReader reader(packet.bytes);
    commands.push_back(reader.u16le());
  }
  return commands;
}

std::vector<std::vector<std::uint8_t>> DeviceSimulator::receivedMessageRequests() const {
  std::vector<std::vector<std::uint8_t>> requests;
  for (const ReceivedPacket& packet : receivedPackets()) {
    if (packet.transport != ReceivedPacket::Transport::kTcp) continue;
    auto decoded = eip::EncapsulationPacket::decode(packet.bytes);
    if (!decoded || decoded->header.command != static_cast<std::uint16_t>(EncapsulationCommand::kSendRRData))
      continue;
    ByteReader reader(decoded->data);
    reader.u32le();
    reader.u16le();
    auto items = eip::CommonPacketFormat::decode(reader);
    const eip::CpfItem* item = items ? items->find(eip::CpfItemType::kUnconnectedData) : nullptr;
    if (item) requests.push_back(item->data);
  }
  return requests;
}

void DeviceSimulator::clearReceived() {
  std::lock_guard lock(receivedMutex_);
  received_.clear();
}

void DeviceSimulator::expireConnections() {
  const std::vector<int> owners = connectionService_.expire(ConnectionService::Clock::now());
  if (owners.empty()) return;
  std::lock_guard lock(connectionsMutex_);
  for (const auto& connection : connections_) {
    if (!connection->finished && std::find(owners.begin(), owners.end(), connection->number) != owners.end())
      ::shutdown(connection->fd, SHUT_RDWR);
  }
}

void DeviceSimulator::dropConnections() {
  std::lock_guard lock(connectionsMutex_);
  for (const auto& connection : connections_) {
    if (!connection->finished) ::shutdown(connection->fd, SHUT_RDWR);
  }
}

}  // namespace quillmar::simulator
