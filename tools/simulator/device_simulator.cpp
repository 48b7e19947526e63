// Sockets and threads of the simulated adapter; encapsulation framing and the fault switches.
#include "tools/simulator/device_simulator.h"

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

#include "eip/library/byte_reader.h"
#include "eip/library/byte_writer.h"
#include "eip/library/common_packet_format.h"
#include "eip/library/encapsulation_header.h"
#include "eip/library/identity_item.h"
#include "eip/library/ipv4_address.h"

namespace quillmar::simulator {

namespace {

using eip::EncapsulationCommand;
using eip::EncapsulationHeader;

constexpr std::uint32_t kStatusInvalidCommand = 0x0001;
constexpr std::uint32_t kStatusIncorrectData = 0x0003;
constexpr std::uint32_t kStatusInvalidSessionHandle = 0x0064;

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

std::vector<std::uint8_t> frame(EncapsulationHeader header, std::span<const std::uint8_t> data) {
  auto bytes = eip::EncapsulationPacket::encode(header, data);
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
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
  const auto bind = eip::parseIpv4(config_.bindAddress.c_str());
  if (!bind || !isLoopback(*bind)) return "the simulator binds only to loopback addresses: " + config_.bindAddress;
  const std::string advertised = config_.advertisedAddress.empty() ? config_.bindAddress : config_.advertisedAddress;
  const auto advertisedAddress = eip::parseIpv4(advertised.c_str());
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
    if (::poll(entries, count, -1) < 0) {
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
  record({ReceivedPacket::Transport::Udp, 0, std::vector<std::uint8_t>(datagram, datagram + size)});
  const Faults faults = this->faults();
  if (faults.silent) return;
  if (faults.delayMilliseconds != 0 && !waitOrStop(faults.delayMilliseconds)) return;
  auto request = eip::EncapsulationPacket::decode(std::span<const std::uint8_t>(datagram, static_cast<std::size_t>(size)));
  if (!request || request->header.command != static_cast<std::uint16_t>(EncapsulationCommand::ListIdentity)) return;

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
  eip::ByteWriter itemBytes;
  item.encode(itemBytes);
  eip::CommonPacketFormat items;
  items.items.push_back({static_cast<std::uint16_t>(eip::CpfItemType::ListIdentity), itemBytes.take()});
  eip::ByteWriter data;
  items.encode(data);
  std::vector<std::uint8_t> reply = frame(request->header, data.data());
  if (faults.corruption == ReplyCorruption::Truncated) {
    reply.resize(reply.size() / 2);
  } else if (faults.corruption == ReplyCorruption::MalformedCpf) {
    reply[EncapsulationHeader::kSize + 4] += 40;  // the item's length field
  }
  ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&sender), sizeof sender);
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
  std::lock_guard lock(receivedMutex_);
  received_.push_back(std::move(packet));
}

void DeviceSimulator::serveConnection(Connection* connection, int number) {
  const int fd = connection->fd;
  std::uint32_t session = 0;
  std::vector<std::uint8_t> packet;
  for (;;) {
    packet.resize(EncapsulationHeader::kSize);
    if (!receiveExact(fd, packet.data(), packet.size())) break;
    eip::ByteReader headerReader(packet);
    EncapsulationHeader header = *EncapsulationHeader::decode(headerReader);
    packet.resize(EncapsulationHeader::kSize + header.length);
    if (!receiveExact(fd, packet.data() + EncapsulationHeader::kSize, header.length)) break;
    record({ReceivedPacket::Transport::Tcp, number, packet});
    const std::span<const std::uint8_t> data(packet.data() + EncapsulationHeader::kSize, header.length);

    const Faults faults = this->faults();
    if (faults.silent) continue;
    if (header.command == static_cast<std::uint16_t>(EncapsulationCommand::UnRegisterSession)) break;
    if (faults.delayMilliseconds != 0 && !waitOrStop(faults.delayMilliseconds)) break;

    EncapsulationHeader replyHeader = header;
    std::vector<std::uint8_t> replyData;
    if (header.command == static_cast<std::uint16_t>(EncapsulationCommand::RegisterSession)) {
      if (session != 0 || header.length != 4) {
        replyHeader.status = kStatusIncorrectData;
      } else {
        session = nextSessionHandle_++;
        replyHeader.sessionHandle = session;
        replyData.assign(data.begin(), data.end());
      }
    } else if (header.command == static_cast<std::uint16_t>(EncapsulationCommand::SendRRData)) {
      if (session == 0 || header.sessionHandle != session) {
        replyHeader.status = kStatusInvalidSessionHandle;
      } else {
        eip::ByteReader reader(data);
        reader.u32le();
        reader.u16le();
        auto items = eip::CommonPacketFormat::decode(reader);
        const eip::CpfItem* item = items ? items->find(eip::CpfItemType::UnconnectedData) : nullptr;
        auto request = item ? eip::MessageRouterRequest::decode(item->data) : std::nullopt;
        if (!request) {
          replyHeader.status = kStatusIncorrectData;
        } else {
          eip::MessageRouterResponse response = model_.handle(*request);
          if (faults.forcedGeneralStatus != 0) response.generalStatus = faults.forcedGeneralStatus;
          std::vector<std::uint8_t> responseBytes = response.encode().value_or(std::vector<std::uint8_t>{});
          if (faults.corruption == ReplyCorruption::ShortResponse) responseBytes.resize(3);
          if (faults.corruption == ReplyCorruption::LyingAdditionalStatus) {
            responseBytes.resize(4);
            responseBytes[3] = 10;
          }
          eip::CommonPacketFormat answer;
          answer.items.push_back({static_cast<std::uint16_t>(eip::CpfItemType::NullAddress), {}});
          if (faults.corruption != ReplyCorruption::MissingDataItem) {
            answer.items.push_back({static_cast<std::uint16_t>(eip::CpfItemType::UnconnectedData), responseBytes});
          }
          eip::ByteWriter writer;
          writer.u32le(0);
          writer.u16le(0);
          answer.encode(writer);
          replyData = writer.take();
          if (faults.corruption == ReplyCorruption::MalformedCpf && replyData.size() >= 16) {
            // The data item's length field: interface handle and time-out (6), count (2),
            // null address item (4), data item type (2).
            replyData[14] = static_cast<std::uint8_t>(replyData[14] + 64);
          }
          if (faults.corruption == ReplyCorruption::WrongSessionHandle) replyHeader.sessionHandle = session + 1;
        }
      }
    } else {
      replyHeader.status = kStatusInvalidCommand;
    }

    std::vector<std::uint8_t> reply = frame(replyHeader, replyData);
    const bool sendRR = header.command == static_cast<std::uint16_t>(EncapsulationCommand::SendRRData);
    if (sendRR && faults.corruption == ReplyCorruption::Truncated) {
      reply.resize(reply.size() / 2);
      sendAll(fd, reply);
      break;
    }
    if (sendRR && faults.corruption == ReplyCorruption::LyingLength) {
      const std::uint16_t lying = static_cast<std::uint16_t>(replyData.size() - 4);
      reply[2] = static_cast<std::uint8_t>(lying);
      reply[3] = static_cast<std::uint8_t>(lying >> 8);
    }
    if (!sendAll(fd, reply)) break;
  }
  // Closing first after UnRegisterSession keeps the TIME_WAIT state on this side.
  ::shutdown(fd, SHUT_RDWR);
  connection->finished = true;
}

std::vector<ReceivedPacket> DeviceSimulator::receivedPackets() const {
  std::lock_guard lock(receivedMutex_);
  return received_;
}

std::vector<std::uint16_t> DeviceSimulator::receivedCommands() const {
  std::vector<std::uint16_t> commands;
  for (const ReceivedPacket& packet : receivedPackets()) {
    if (packet.transport != ReceivedPacket::Transport::Tcp) continue;
    eip::ByteReader reader(packet.bytes);
    commands.push_back(reader.u16le());
  }
  return commands;
}

std::vector<std::vector<std::uint8_t>> DeviceSimulator::receivedMessageRequests() const {
  std::vector<std::vector<std::uint8_t>> requests;
  for (const ReceivedPacket& packet : receivedPackets()) {
    if (packet.transport != ReceivedPacket::Transport::Tcp) continue;
    auto decoded = eip::EncapsulationPacket::decode(packet.bytes);
    if (!decoded || decoded->header.command != static_cast<std::uint16_t>(EncapsulationCommand::SendRRData)) continue;
    eip::ByteReader reader(decoded->data);
    reader.u32le();
    reader.u16le();
    auto items = eip::CommonPacketFormat::decode(reader);
    const eip::CpfItem* item = items ? items->find(eip::CpfItemType::UnconnectedData) : nullptr;
    if (item) requests.push_back(item->data);
  }
  return requests;
}

void DeviceSimulator::clearReceived() {
  std::lock_guard lock(receivedMutex_);
  received_.clear();
}

}  // namespace quillmar::simulator
