// An encapsulation session: one TCP connection with a registered session handle.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "eip/library/access/tcp_connection.h"
#include "eip/library/wire/common_packet_format.h"
#include "eip/library/wire/encapsulation_header.h"
#include "eip/library/wire/epath.h"

namespace quillmar::eip {

// Construction connects (bounded by the time-out) and registers a session; destruction
// unregisters it and closes the connection (waiting briefly for the adapter to close first
// where it is known to, see PeerCloseHabits). Every wait for an answer is bounded by the same
// time-out. Failures raise EipError.
class Session {
 public:
  Session(const char* addressText, int port, std::uint64_t timeoutMilliseconds,
          EPathPacking pathPacking = EPathPacking::kLogical16, std::uint32_t localAddress = 0);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sends the items in a SendRRData and returns the items of the answer. An answer with
  // another command, a non-zero encapsulation status or another session handle is an error.
  CommonPacketFormat sendRRData(const CommonPacketFormat& items);

  EPathPacking pathPacking() const { return pathPacking_; }
  // A session kept for a batch serves calls that each bring their own time-out and packing.
  void setTimeoutMilliseconds(std::uint64_t timeoutMilliseconds) {
    timeoutMilliseconds_ = timeoutMilliseconds;
  }
  void setPathPacking(EPathPacking pathPacking) { pathPacking_ = pathPacking; }
  std::uint32_t handle() const { return handle_; }
  // Our end of the TCP connection, host byte order: the interface the device is reached by.
  std::uint32_t localAddress() const { return connection_ ? connection_->localAddress() : 0; }
  // False when the adapter closed the connection (or sent something unasked) since the last
  // answer: a kept session that must be replaced before it carries a request.
  bool usable() noexcept { return connection_ && connection_->quietAndOpen(); }

 private:
  void send(EncapsulationCommand command, std::span<const std::uint8_t> data);
  EncapsulationPacket receive();
  void trace(std::int32_t direction, std::span<const std::uint8_t> packet) const noexcept;
  void unregister() noexcept;

  std::uint32_t address_ = 0;
  std::uint16_t port_ = 0;
  std::uint64_t timeoutMilliseconds_;
  EPathPacking pathPacking_;
  std::unique_ptr<TcpConnection> connection_;
  std::uint32_t handle_ = 0;
};

}  // namespace quillmar::eip
