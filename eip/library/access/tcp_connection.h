// One TCP connection with bounded waits: non-blocking connect, send and receive against a deadline.
// Limit: IPv4 only, and explicit messages only (unconnected); no connected or I/O messaging.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "eip/library/access/deadline.h"

namespace quillmar::eip {

// All failures raise EipError. The socket stays non-blocking; every wait is a poll()
// bounded by the caller's deadline, so no call can hang.
class TcpConnection {
 public:
  // A localAddress other than 0 is bound before connecting: the originator's own address on a
  // host with several.
  TcpConnection(std::uint32_t address, std::uint16_t port, const Deadline& deadline,
                std::uint32_t localAddress = 0);
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  void sendAll(std::span<const std::uint8_t> bytes, const Deadline& deadline);
  // Exactly count bytes, or EipError on time-out or when the peer closes first.
  std::vector<std::uint8_t> receiveExact(std::size_t count, const Deadline& deadline);
  // Waits until the peer has closed its side (end of stream), discarding anything it still
  // sends. Returns false when the deadline passed first. Never raises.
  bool waitForPeerClose(const Deadline& deadline) noexcept;
  // True when nothing is waiting to be read and the peer has neither closed nor reset the
  // connection: the connection of a batch that may carry the next request. Looks without waiting.
  bool quietAndOpen() noexcept;

  // Our end of the connection, host byte order (0 when the system would not say).
  std::uint32_t localAddress() const { return localAddress_; }
  std::uint16_t localPort() const { return localPort_; }

 private:
  void waitFor(short events, const Deadline& deadline, const char* what);

  int fd_ = -1;
  std::uint32_t localAddress_ = 0;
  std::uint16_t localPort_ = 0;
  // Bytes received beyond what was asked for so far: a whole answer usually arrives in one
  // segment, so one receive serves its header and its data.
  std::vector<std::uint8_t> pending_;
  std::size_t pendingStart_ = 0;
};

}  // namespace quillmar::eip
