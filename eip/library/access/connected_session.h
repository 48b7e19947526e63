// One class 3 connection to a device: its own encapsulation session, Forward Open, connected messages,
// Forward Close.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "eip/library/access/session.h"
#include "eip/library/wire/forward_open.h"
#include "eip/library/wire/message_router_response.h"

namespace quillmar::eip {

// The requested packet interval and time-out multiplier of our explicit connections: the
// target drops a connection that carried nothing for RPI x 16 = 32 s, and we close our own
// after 20 s without a request (ConnectionManager::kIdleClose), well before that.
inline constexpr std::uint32_t kClass3RpiMicroseconds = 2'000'000;
inline constexpr std::uint8_t kClass3TimeoutMultiplier = 2;  // x16

struct ConnectionIdentity {
  ConnectionTriad triad;
  std::uint32_t targetToOriginatorId = 0;  // ours, unique per connection
};

class ConnectedSession {
 public:
  using Clock = std::chrono::steady_clock;

  // Connects, registers a session and opens the connection along `connectionPath` (route
  // segments and the Message Router's path): a Large Forward Open of 4002 bytes first, a
  // standard one of 504 when the target refuses it (a duplicate or out of connections
  // excepted: another size would not help), and once more with the size the target names
  // in an 0x0109 refusal. A refusal that stands is returned in `refusal` (with no connection);
  // network failures raise EipError.
  struct Opening {
    std::unique_ptr<ConnectedSession> connection;
    std::optional<MessageRouterResponse> refusal;
  };
  static Opening open(const char* address, int port, std::uint64_t timeoutMilliseconds,
                      std::vector<std::uint8_t> connectionPath, const ConnectionIdentity& identity);
  ~ConnectedSession();
  ConnectedSession(const ConnectedSession&) = delete;
  ConnectedSession& operator=(const ConnectedSession&) = delete;

  // One request on the connection; the answer is the one with the request's sequence count.
  // Failures raise EipError.
  MessageRouterResponse send(std::span<const std::uint8_t> request, std::uint64_t timeoutMilliseconds);
  // Forward Close, then the session ends; nothing raised.
  void close() noexcept;

  bool usable() noexcept { return session_ && session_->usable(); }
  std::uint16_t connectionSize() const { return connectionSize_; }
  bool large() const { return large_; }
  Clock::time_point lastUsed() const { return lastUsed_; }

 private:
  ConnectedSession(std::unique_ptr<Session> session, std::vector<std::uint8_t> connectionPath,
                   const ConnectionIdentity& identity)
      : session_(std::move(session)), connectionPath_(std::move(connectionPath)), identity_(identity) {}
  std::optional<MessageRouterResponse> forwardOpen(bool large, std::uint16_t size);

  std::unique_ptr<Session> session_;
  std::vector<std::uint8_t> connectionPath_;
  ConnectionIdentity identity_;
  std::uint32_t originatorToTargetId_ = 0;
  std::uint16_t connectionSize_ = 0;
  bool large_ = false;
  std::uint16_t sequenceCount_ = 0;
  Clock::time_point lastUsed_ = Clock::now();
};

}  // namespace quillmar::eip
