// Opening the server's socket on one interface, and the receive-decide-answer loop.
#include "dhcp/dhcp_server.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "dhcp/dhcp_codes.h"
#include "dhcp/dhcp_request.h"

namespace quillmar::dhcp {
namespace {

// Larger than any request a client sends on Ethernet; a longer datagram is refused, not cut.
constexpr std::size_t kReceiveLimit = 1500;

std::optional<std::uint32_t> InterfaceAddress(const std::string& name) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::uint32_t> found;
  for (const ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
    if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && name == entry->ifa_name) {
      found = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    }
  }
  ::freeifaddrs(list);
  return found;
}

std::string ProgramPath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("PROGRAM") : path.string();
}

ServerStart Refuse(ServerStart::Refusal refusal, std::string error) {
  return {nullptr, refusal, std::move(error)};
}

ServerEvent RequestEvent(const DhcpRequest& request, std::uint32_t peer) {
  ServerEvent event;
  event.kind = ServerEvent::Kind::kRequest;
  event.time = std::chrono::system_clock::now();
  event.mac = request.mac;
  event.dhcp = request.is_dhcp();
  event.message = request.is_dhcp() ? MessageTypeName(*request.message_type) : "BOOTREQUEST";
  event.vendor_class = request.vendor_class;
  event.host_name = request.host_name;
  event.address = request.requested_address.value_or(request.client_address);
  event.peer = peer;
  return event;
}

}  // namespace

ServerStart DhcpServer::Start(const std::string& interface_name, AssignmentTable assignments,
                              std::uint32_t lease_seconds) {
  using R = ServerStart::Refusal;
  if (interface_name.empty() || interface_name.size() >= IFNAMSIZ ||
      ::if_nametoindex(interface_name.c_str()) == 0) {
    return Refuse(R::kNoInterface, "there is no network interface '" + interface_name + "'");
  }
  const auto own_address = InterfaceAddress(interface_name);
  if (!own_address) {
    return Refuse(R::kNoAddress, "the interface " + interface_name +
                                     " has no IPv4 address; give it one in the devices' subnet first");
  }
  const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return Refuse(R::kSocket, std::string("no UDP socket: ") + std::strerror(errno));
  const auto fail = [&](R refusal, std::string error) {
    ::close(socket);
    return Refuse(refusal, std::move(error));
  };
  if (::setsockopt(socket, SOL_SOCKET, SO_BINDTODEVICE, interface_name.c_str(),
                   static_cast<socklen_t>(interface_name.size())) != 0) {
    if (errno == EPERM) {
      return fail(R::kNoPermission,
                  "this program may not bind a socket to one interface; grant it with: sudo setcap "
                  "cap_net_raw,cap_net_bind_service=+ep " +
                      ProgramPath());
    }
    return fail(R::kSocket, "cannot bind to " + interface_name + ": " + std::strerror(errno));
  }
  const int on = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kServerPort);
  local.sin_addr.s_addr =
      htonl(INADDR_ANY);  // broadcasts arrive here; the device binding keeps it to one interface
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    if (errno == EACCES || errno == EPERM) {
      return fail(
          R::kNoPermission,
          "this program may not bind UDP port 67; grant it with: sudo setcap cap_net_bind_service=+ep " +
              ProgramPath());
    }
    if (errno == EADDRINUSE) {
      return fail(R::kPortTaken, "UDP port 67 on " + interface_name +
                                     " is taken: another BOOTP/DHCP server runs there; stop it first");
    }
    return fail(R::kSocket, std::string("cannot bind UDP port 67: ") + std::strerror(errno));
  }
  ServerTerms terms{.server_identifier = *own_address, .lease_seconds = lease_seconds};
  return {std::unique_ptr<DhcpServer>(new DhcpServer(socket, interface_name, std::move(assignments), terms)),
          R::kNone,
          {}};
}

DhcpServer::DhcpServer(int socket, std::string interface_name, AssignmentTable assignments, ServerTerms terms)
    : socket_(socket),
      interface_name_(std::move(interface_name)),
      assignments_(std::move(assignments)),
      terms_(terms) {}

DhcpServer::~DhcpServer() {
  ::close(socket_);
}

void DhcpServer::Serve(std::chrono::steady_clock::time_point until,
                       const std::function<void(const ServerEvent&)>& report) {
  std::array<std::uint8_t, kReceiveLimit + 1> buffer{};
  while (!stopping_) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd waiting{socket_, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), 200)));
    if (ready <= 0) continue;
    sockaddr_in peer{};
    socklen_t peer_length = sizeof peer;
    const ssize_t received = ::recvfrom(socket_, buffer.data(), buffer.size(), MSG_TRUNC,
                                        reinterpret_cast<sockaddr*>(&peer), &peer_length);
    if (received < 0) continue;
    const std::uint32_t from = ntohl(peer.sin_addr.s_addr);
    if (static_cast<std::size_t>(received) > kReceiveLimit) {
      ServerEvent event;
      event.kind = ServerEvent::Kind::kUnreadable;
      event.time = std::chrono::system_clock::now();
      event.peer = from;
      event.note = "a datagram of " + std::to_string(received) + " bytes is longer than " +
                   std::to_string(kReceiveLimit) + " and was not read";
      report(event);
      continue;
    }
    Handle(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(received)), from, report);
  }
}

void DhcpServer::Handle(std::span<const std::uint8_t> datagram, std::uint32_t peer,
                        const std::function<void(const ServerEvent&)>& report) {
  const DhcpRequestDecoding decoding = DecodeDhcpRequest(datagram);
  if (!decoding.request) {
    ServerEvent event;
    event.kind = ServerEvent::Kind::kUnreadable;
    event.time = std::chrono::system_clock::now();
    event.peer = peer;
    event.note = decoding.error;
    report(event);
    return;
  }
  const DhcpRequest& request = *decoding.request;
  const ReplyDecision decision = DecideReply(request, assignments_, terms_);
  ServerEvent seen = RequestEvent(request, peer);
  seen.note = decision.reason;
  report(seen);
  if (!decision.reply) return;

  const DhcpReply& reply = *decision.reply;
  const std::vector<std::uint8_t> bytes = EncodeDhcpReply(reply);
  const ReplyDestination destination = DestinationOf(reply);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(destination.port);
  to.sin_addr.s_addr = htonl(destination.address);
  ServerEvent answer;
  answer.kind = ServerEvent::Kind::kAnswer;
  answer.mac = reply.mac;
  answer.dhcp = reply.message_type.has_value();
  answer.message = reply.message_type ? MessageTypeName(*reply.message_type) : "BOOTREPLY";
  answer.address = reply.your_address;
  answer.peer = destination.address;
  if (::sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) <
      0) {
    answer.note = std::string("not sent: ") + std::strerror(errno);
  }
  answer.time = std::chrono::system_clock::now();
  report(answer);
}

}  // namespace quillmar::dhcp
