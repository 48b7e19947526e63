// ListIdentity discovery over UDP.
#include "eip/library/discovery_manager.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>

#include "eip/library/deadline.h"
#include "eip/library/eip_error.h"
#include "eip/library/encapsulation_header.h"
#include "eip/library/ipv4_address.h"
#include "eip/library/list_identity_reply.h"
#include "eip/library/logger.h"
#include "eip/library/packet_trace.h"

namespace quillmar::eip {

namespace {

class UdpSocket {
 public:
  UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) throw EipError(std::string("socket: ") + std::strerror(errno));
  }
  ~UdpSocket() { ::close(fd_); }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// An advertised address that names no single host (0.0.0.0 from a device that never filled
// it in, a multicast or broadcast address) would send every later read and write to this
// machine or to many devices. The datagram's sender is the device that answered, so it
// stands in. Without a host address on either, the item is dropped: false.
bool useSenderForUnusableAddress(IdentityItem& item, std::uint32_t sender) {
  if (isUnicastHostAddress(item.address)) return true;
  if (!isUnicastHostAddress(sender)) return false;
  Logger::write(LogLevel::kDebug, "EtherNetIP_Discover: advertised address " + formatIpv4(item.address) +
                                      " replaced by the sender's " + formatIpv4(sender));
  item.address = sender;
  return true;
}

// Room for the answers of a large plant arriving at once (a thousand devices answer within
// milliseconds); the system may grant less, which only makes a burst more likely to lose some.
constexpr int kReceiveBufferBytes = 1 << 20;

}  // namespace

DiscoveryManager::DiscoveryManager(const char* broadcastAddress, int port,
                                   std::uint64_t receiveTimeoutMilliseconds,
                                   std::uint64_t longerThanQuietMilliseconds)
    : receiveTimeoutMilliseconds_(receiveTimeoutMilliseconds),
      longerThanQuietMilliseconds_(longerThanQuietMilliseconds) {
  const auto address = parseIpv4(broadcastAddress);
  if (!address) throw EipError("invalid IPv4 address");
  if (port < 0 || port > 0xFFFF) throw EipError("invalid port " + std::to_string(port));
  address_ = *address;
  port_ = static_cast<std::uint16_t>(port);
}

std::vector<IdentityItem> DiscoveryManager::discover(std::size_t* notKept) const {
  if (notKept != nullptr) *notKept = 0;
  // Fixed when the search begins: answers that keep coming (a large plant, or someone
  // answering on purpose again and again) cannot keep it going past this.
  const Deadline searchEnd(receiveTimeoutMilliseconds_ + longerThanQuietMilliseconds_);
  UdpSocket socket;
  const int on = 1;
  if (::setsockopt(socket.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    throw EipError(std::string("setsockopt: ") + std::strerror(errno));
  }
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);

  EncapsulationHeader header;
  header.command = static_cast<std::uint16_t>(EncapsulationCommand::kListIdentity);
  auto request = EncapsulationPacket::encode(header, {});
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port_);
  target.sin_addr.s_addr = htonl(address_);
  if (::sendto(socket.fd(), request->data(), request->size(), 0, reinterpret_cast<const sockaddr*>(&target),
               sizeof target) < 0) {
    throw EipError(std::string("sendto: ") + std::strerror(errno));
  }
  PacketTrace::Ends ends{.transport = EtherNetIP_TraceUdp, .peerAddress = address_, .peerPort = port_};
  if (PacketTrace::active()) {
    sockaddr_in local{};
    socklen_t localLength = sizeof local;
    if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&local), &localLength) == 0) {
      ends.localAddress = ntohl(local.sin_addr.s_addr);
      ends.localPort = ntohs(local.sin_port);
    }
    PacketTrace::record(EtherNetIP_TraceSent, ends, *request);
  }

  std::vector<IdentityItem> found;
  std::unordered_set<std::uint64_t> senders;
  std::uint8_t answer[kMaxAnswerSize];
  // Like a socket receive time-out, each new sender's answer gives the search the whole
  // time-out afresh; datagrams that are no answer, or come from a sender already heard, do
  // not, so a stream of them cannot keep the search going.
  Deadline deadline(receiveTimeoutMilliseconds_);
  for (;;) {
    pollfd entry{socket.fd(), POLLIN, 0};
    const int ready = ::poll(&entry, 1, std::min(deadline.pollMilliseconds(), searchEnd.pollMilliseconds()));
    if (ready == 0) break;
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw EipError(std::string("poll: ") + std::strerror(errno));
    }
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    const ssize_t size = ::recvfrom(socket.fd(), answer, sizeof answer, 0,
                                    reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (size < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw EipError(std::string("recv: ") + std::strerror(errno));
    }
    const std::uint32_t senderAddress = ntohl(sender.sin_addr.s_addr);
    if (PacketTrace::active()) {
      PacketTrace::Ends from = ends;
      from.peerAddress = senderAddress;
      from.peerPort = ntohs(sender.sin_port);
      PacketTrace::record(EtherNetIP_TraceReceived, from,
                          std::span<const std::uint8_t>(answer, static_cast<std::size_t>(size)));
    }
    const std::uint64_t senderKey = static_cast<std::uint64_t>(senderAddress) << 16 | ntohs(sender.sin_port);
    if (senders.contains(senderKey)) continue;
    auto reply =
        ListIdentityReply::decode(std::span<const std::uint8_t>(answer, static_cast<std::size_t>(size)));
    if (!reply) {
      // One broken device or a stray datagram must not hide every device that answered well.
      Logger::write(LogLevel::kDebug, "EtherNetIP_Discover: skipped " + std::to_string(size) +
                                          " bytes from " + formatIpv4(senderAddress) +
                                          " that are not a ListIdentity reply");
      continue;
    }
    // Once the list is full, senders are no longer remembered either (that memory too stays
    // bounded); their answers are only counted, a repeated one perhaps more than once.
    const bool keep = found.size() < kMaxItems;
    if (keep) senders.insert(senderKey);
    for (IdentityItem& item : reply->items) {
      if (!useSenderForUnusableAddress(item, senderAddress)) continue;
      if (keep) {
        found.push_back(std::move(item));
      } else if (notKept != nullptr) {
        ++*notKept;
      }
    }
    deadline = Deadline(receiveTimeoutMilliseconds_);
    if (searchEnd.expired()) break;
  }
  return found;
}

}  // namespace quillmar::eip
