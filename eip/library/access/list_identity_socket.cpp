// Sending ListIdentity requests over UDP and receiving the answers.
#include "eip/library/access/list_identity_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "eip/library/access/eip_error.h"
#include "eip/library/wire/encapsulation_header.h"

namespace quillmar::eip {

namespace {

// Room for the answers of a large plant arriving at once (a thousand devices answer within
// milliseconds); the system may grant less, which only makes a burst more likely to lose some.
constexpr int kReceiveBufferBytes = 1 << 20;

}  // namespace

ListIdentitySocket::ListIdentitySocket(bool broadcast)
    : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  if (fd_ < 0) throw EipError(std::string("socket: ") + std::strerror(errno));
  const int on = 1;
  if (broadcast && ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    const int error = errno;
    ::close(fd_);
    throw EipError(std::string("setsockopt: ") + std::strerror(error));
  }
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
}

ListIdentitySocket::~ListIdentitySocket() {
  ::close(fd_);
}

int ListIdentitySocket::send(std::uint32_t address, std::uint16_t port) {
  EncapsulationHeader header;
  header.command = static_cast<std::uint16_t>(EncapsulationCommand::kListIdentity);
  const auto request = EncapsulationPacket::encode(header, {});
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = htonl(address);
  if (::sendto(fd_, request->data(), request->size(), 0, reinterpret_cast<const sockaddr*>(&target),
               sizeof target) < 0) {
    return errno != 0 ? errno : EIO;
  }
  if (PacketTrace::active()) {
    if (ends_.localPort == 0) {
      sockaddr_in local{};
      socklen_t localLength = sizeof local;
      if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &localLength) == 0) {
        ends_.localAddress = ntohl(local.sin_addr.s_addr);
        ends_.localPort = ntohs(local.sin_port);
      }
    }
    PacketTrace::Ends to = ends_;
    to.peerAddress = address;
    to.peerPort = port;
    PacketTrace::record(EtherNetIP_TraceSent, to, *request);
  }
  return 0;
}

ListIdentitySocket::Received ListIdentitySocket::receive(int milliseconds, IdentityAnswers& answers,
                                                         const std::function<bool(std::uint32_t)>& accept) {
  pollfd entry{fd_, POLLIN, 0};
  const int ready = ::poll(&entry, 1, milliseconds);
  if (ready == 0) return Received::kNothing;
  if (ready < 0) {
    if (errno == EINTR) return Received::kOther;
    throw EipError(std::string("poll: ") + std::strerror(errno));
  }
  std::uint8_t answer[kMaxAnswerSize];
  sockaddr_in sender{};
  socklen_t senderLength = sizeof sender;
  const ssize_t size =
      ::recvfrom(fd_, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
  if (size < 0) {
    // A refused unicast request comes back as an error on the socket; it only means that no
    // device listens there.
    if (errno == EINTR || errno == EAGAIN || errno == ECONNREFUSED || errno == EHOSTUNREACH ||
        errno == ENETUNREACH) {
      return Received::kOther;
    }
    throw EipError(std::string("recv: ") + std::strerror(errno));
  }
  const std::uint32_t senderAddress = ntohl(sender.sin_addr.s_addr);
  const std::uint16_t senderPort = ntohs(sender.sin_port);
  const std::span<const std::uint8_t> datagram(answer, static_cast<std::size_t>(size));
  if (PacketTrace::active()) {
    PacketTrace::Ends from = ends_;
    from.peerAddress = senderAddress;
    from.peerPort = senderPort;
    PacketTrace::record(EtherNetIP_TraceReceived, from, datagram);
  }
  if (accept && !accept(senderAddress)) return Received::kOther;
  return answers.take(datagram, senderAddress, senderPort) ? Received::kNewSender : Received::kOther;
}

}  // namespace quillmar::eip
