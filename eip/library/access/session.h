// An encapsulation session: one TCP connection with a registered session handle.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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
  // another command, a non-zero encapsulation status, another session handle or another
  // request's sender context is an error.
  CommonPacketFormat sendRRData(const CommonPacketFormat& items);
  // Sends the items of a connected message in a SendUnitData and returns the items of the
  // SendUnitData that answers it, checked as sendRRData checks its answer. An answer that
  // `belongs` refuses (one to an earlier request, that came late) is skipped, at most
  // kMostSkippedAnswers of them, each wait bounded by the time-out.
  static constexpr int kMostSkippedAnswers = 8;
  CommonPacketFormat sendUnitData(const CommonPacketFormat& items,
                                  const std::function<bool(const CommonPacketFormat&)>& belongs);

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
  // answer: a batch's session that must be replaced before it carries a request.
  bool usable() noexcept { return connection_ && connection_->quietAndOpen(); }

 private:
  void send(EncapsulationCommand command, std::span<const std::uint8_t> data,
            const std::array<std::uint8_t, 8>& senderContext = {});
  EncapsulationPacket receive();
  void trace(std::int32_t direction, std::span<const std::uint8_t> packet) const noexcept;
  void unregister() noexcept;
  CommonPacketFormat receiveItems(EncapsulationCommand command, const char* name,
                                  const std::array<std::uint8_t, 8>& context);
  CommonPacketFormat exchangeItems(EncapsulationCommand command, const char* name,
                                   const CommonPacketFormat& items,
                                   const std::function<bool(const CommonPacketFormat&)>* belongs = nullptr);

  std::uint32_t address_ = 0;
  std::uint16_t port_ = 0;
  std::uint64_t timeoutMilliseconds_;
  EPathPacking pathPacking_;
  std::unique_ptr<TcpConnection> connection_;
  std::uint32_t handle_ = 0;
  // Each SendRRData carries the next number as its sender context, which the adapter echoes: an
  // answer that arrives late in a batch is told apart from the answer to the request
  // after it.
  std::uint64_t requestsSent_ = 0;
};

}  // namespace quillmar::eip
