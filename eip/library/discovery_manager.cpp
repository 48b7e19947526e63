// ListIdentity discovery over UDP.
#include "eip/library/discovery_manager.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "eip/library/deadline.h"
#include "eip/library/eip_error.h"
#include "eip/library/encapsulation_header.h"
#include "eip/library/ipv4_address.h"
#include "eip/library/list_identity_reply.h"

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

}  // namespace

DiscoveryManager::DiscoveryManager(const char* broadcastAddress, int port, std::uint64_t receiveTimeoutMilliseconds)
    : receiveTimeoutMilliseconds_(receiveTimeoutMilliseconds) {
  const auto address = parseIpv4(broadcastAddress);
  if (!address) throw EipError("invalid IPv4 address");
  if (port < 0 || port > 0xFFFF) throw EipError("invalid port " + std::to_string(port));
  address_ = *address;
  port_ = static_cast<std::uint16_t>(port);
}

std::vector<IdentityItem> DiscoveryManager::discover() const {
  UdpSocket socket;
  const int on = 1;
  if (::setsockopt(socket.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    throw EipError(std::string("setsockopt: ") + std::strerror(errno));
  }

  EncapsulationHeader header;
  header.command = static_cast<std::uint16_t>(EncapsulationCommand::ListIdentity);
  auto request = EncapsulationPacket::encode(header, {});
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port_);
  target.sin_addr.s_addr = htonl(address_);
  if (::sendto(socket.fd(), request->data(), request->size(), 0, reinterpret_cast<const sockaddr*>(&target),
               sizeof target) < 0) {
    throw EipError(std::string("sendto: ") + std::strerror(errno));
  }

  std::vector<IdentityItem> found;
  std::uint8_t answer[kMaxAnswerSize];
  for (;;) {
    // Like a socket receive time-out: each receive waits the whole time-out afresh.
    const Deadline deadline(receiveTimeoutMilliseconds_);
    pollfd entry{socket.fd(), POLLIN, 0};
    const int ready = ::poll(&entry, 1, deadline.pollMilliseconds());
    if (ready == 0) break;
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw EipError(std::string("poll: ") + std::strerror(errno));
    }
    const ssize_t size = ::recv(socket.fd(), answer, sizeof answer, 0);
    if (size < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw EipError(std::string("recv: ") + std::strerror(errno));
    }
    auto reply = ListIdentityReply::decode(std::span<const std::uint8_t>(answer, static_cast<std::size_t>(size)));
    if (!reply) throw EipError("malformed ListIdentity reply");
    for (IdentityItem& item : reply->items) found.push_back(std::move(item));
  }
  return found;
}

}  // namespace quillmar::eip
