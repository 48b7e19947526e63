// The BOOTP/DHCP server on UDP 67 of one chosen interface, answering only the assigned MACs.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "dhcp/address_assignment.h"
#include "dhcp/reply_decision.h"
#include "dhcp/server_event.h"

namespace quillmar::dhcp {

class DhcpServer;

struct ServerStart {
  enum class Refusal { kNone, kNoInterface, kNoAddress, kPortTaken, kNoPermission, kSocket };
  std::unique_ptr<DhcpServer> server;
  Refusal refusal = Refusal::kNone;
  std::string error;  // one line; for a missing right it says how to grant it
};

class DhcpServer {
 public:
  // Binds UDP 67 on `interface_name` only (SO_BINDTODEVICE), never on every interface. The
  // interface's first IPv4 address is the server identifier. Refuses, and binds nothing, when
  // the interface is unknown or has no IPv4 address, when the port is taken there, or when the
  // program lacks the right to bind it; it never asks for more rights itself.
  static ServerStart Start(const std::string& interface_name, AssignmentTable assignments,
                           std::uint32_t lease_seconds = kDefaultLeaseSeconds);
  ~DhcpServer();
  DhcpServer(const DhcpServer&) = delete;
  DhcpServer& operator=(const DhcpServer&) = delete;

  // Takes requests until `until` or until Stop(); each request and each answer is reported,
  // on the serving thread, in the order it happened.
  void Serve(std::chrono::steady_clock::time_point until,
             const std::function<void(const ServerEvent&)>& report);
  // From any thread: Serve returns within a fifth of a second.
  void Stop() { stopping_ = true; }

  std::uint32_t server_identifier() const { return terms_.server_identifier; }
  const std::string& interface_name() const { return interface_name_; }

 private:
  DhcpServer(int socket, std::string interface_name, AssignmentTable assignments, ServerTerms terms);
  void Handle(std::span<const std::uint8_t> datagram, std::uint32_t peer,
              const std::function<void(const ServerEvent&)>& report);

  int socket_;
  std::string interface_name_;
  AssignmentTable assignments_;
  ServerTerms terms_;
  std::atomic<bool> stopping_ = false;
};

}  // namespace quillmar::dhcp
