// TCP connection with a non-blocking connect and poll()-bounded transfers.
#include "eip/library/access/tcp_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "eip/library/access/abandoned_calls.h"
#include "eip/library/access/eip_error.h"

namespace quillmar::eip {

namespace {

std::string systemError(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// A refused connect says the device runs but nothing listens on the port; anything else
// says the device could not be reached at all.
EipError connectError(int error) {
  return EipError(systemError("connect", error),
                  error == ECONNREFUSED ? FailureKind::kConnectionRefused : FailureKind::kNoConnection);
}

// A reset or a broken pipe is the device dropping the connection we had.
FailureKind transferFailure(int error) {
  return error == ECONNRESET || error == EPIPE || error == ECONNABORTED ? FailureKind::kConnectionClosed
                                                                        : FailureKind::kNoConnection;
}

}  // namespace

TcpConnection::TcpConnection(std::uint32_t address, std::uint16_t port, const Deadline& deadline,
                             std::uint32_t localAddress) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw EipError(systemError("socket", errno));
  // Requests are single small writes answered before the next one: no reason to wait for
  // more data to coalesce.
  const int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (localAddress != 0) {
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(localAddress);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0) {
      const int error = errno;
      ::close(fd_);
      throw EipError(systemError("bind", error), FailureKind::kBadArguments);
    }
  }

  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = htonl(address);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    if (errno != EINPROGRESS) {
      const int error = errno;
      ::close(fd_);
      throw connectError(error);
    }
    try {
      waitFor(POLLOUT, deadline, "connect timed out");
    } catch (...) {
      ::close(fd_);
      throw;
    }
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
      ::close(fd_);
      throw connectError(error);
    }
  }
  sockaddr_in local{};
  socklen_t localLength = sizeof local;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &localLength) == 0) {
    localAddress_ = ntohl(local.sin_addr.s_addr);
    localPort_ = ntohs(local.sin_port);
  }
}

TcpConnection::~TcpConnection() {
  if (fd_ >= 0) ::close(fd_);
}

void TcpConnection::waitFor(short events, const Deadline& deadline, const char* what) {
  for (;;) {
    // The second entry ends the wait when the program closing abandons its calls.
    pollfd entries[2] = {{fd_, events, 0}, {AbandonedCalls::instance().descriptor(), POLLIN, 0}};
    const int ready = ::poll(entries, entries[1].fd < 0 ? 1 : 2, deadline.pollMilliseconds());
    if (ready > 0 && entries[1].revents != 0) {
      throw EipError("call abandoned: the program is closing", FailureKind::kConnectionClosed);
    }
    if (ready > 0) return;  // errors and hang-ups surface in the following send/recv
    if (ready == 0) throw EipError(what, FailureKind::kTimeout);
    if (errno != EINTR) throw EipError(systemError("poll", errno));
  }
}

void TcpConnection::sendAll(std::span<const std::uint8_t> bytes, const Deadline& deadline) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      waitFor(POLLOUT, deadline, "send timed out");
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      const int error = errno;
      throw EipError(systemError("send", error), transferFailure(error));
    }
  }
}

std::vector<std::uint8_t> TcpConnection::receiveExact(std::size_t count, const Deadline& deadline) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(count);
  for (;;) {
    const std::size_t available = pending_.size() - pendingStart_;
    const std::size_t take = std::min(available, count - bytes.size());
    bytes.insert(bytes.end(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingStart_),
                 pending_.begin() + static_cast<std::ptrdiff_t>(pendingStart_ + take));
    pendingStart_ += take;
    if (bytes.size() == count) return bytes;

    // An answer is expected, so wait first and then take whatever has arrived.
    waitFor(POLLIN, deadline, "receive timed out");
    pending_.resize(4096);
    pendingStart_ = 0;
    const ssize_t n = ::recv(fd_, pending_.data(), pending_.size(), 0);
    if (n > 0) {
      pending_.resize(static_cast<std::size_t>(n));
    } else {
      pending_.clear();
      if (n == 0) throw EipError("connection closed by the device", FailureKind::kConnectionClosed);
      const int error = errno;
      if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
        throw EipError(systemError("recv", error), transferFailure(error));
      }
    }
  }
}

bool TcpConnection::waitForPeerClose(const Deadline& deadline) noexcept {
  std::uint8_t discard[256];
  for (;;) {
    pollfd entry{fd_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, deadline.pollMilliseconds());
    if (ready == 0) return false;
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    const ssize_t n = ::recv(fd_, discard, sizeof discard, 0);
    if (n == 0) return true;
    if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
      return true;  // reset: nothing to wait for
  }
}

bool TcpConnection::quietAndOpen() noexcept {
  // Bytes nobody asked for (a late answer, a goodbye) would be taken for the next answer.
  if (pendingStart_ < pending_.size()) return false;
  for (;;) {
    pollfd entry{fd_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, 0);
    if (ready == 0) return true;
    if (ready < 0 && errno == EINTR) continue;
    return false;  // readable: data, end of stream or an error
  }
}

}  // namespace quillmar::eip
