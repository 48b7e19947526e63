// Unicast ListIdentity searches: one host, or a range at a bounded rate.
#include "eip/library/access/unicast_discovery.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "eip/library/access/deadline.h"
#include "eip/library/access/eip_error.h"
#include "eip/library/access/list_identity_over_tcp.h"
#include "eip/library/access/list_identity_socket.h"
#include "eip/library/access/logger.h"
#include "eip/library/wire/discovery_text.h"
#include "endpoint/ipv4_endpoint.h"

namespace quillmar::eip {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds until `when` for poll(), rounded up; 0 once it has come.
int millisecondsUntil(Clock::time_point when) {
  const auto left = when - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// How often a range search that waits for its last answers asks whether to go on.
constexpr int kProgressEveryMilliseconds = 100;
// A host that has not answered is asked again this often: one lost datagram must not make a
// device that is there look absent.
constexpr std::uint64_t kAskAgainMilliseconds = 1000;

}  // namespace

std::optional<std::uint32_t> UnicastDiscovery::resolveHost(const char* host, std::string* error) {
  const auto fail = [error](std::string why) -> std::optional<std::uint32_t> {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  };
  if (host == nullptr || *host == '\0') return fail("no host");
  std::optional<std::uint32_t> address = ParseIpv4(host);
  if (!address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(host, nullptr, &hints, &found);
    if (result != 0 || found == nullptr) return fail(std::string("unknown host: ") + ::gai_strerror(result));
    sockaddr_in first{};
    std::memcpy(&first, found->ai_addr, std::min<std::size_t>(sizeof first, found->ai_addrlen));
    ::freeaddrinfo(found);
    address = ntohl(first.sin_addr.s_addr);
  }
  // 0.0.0.0 would be this machine and a broadcast address every device: neither is one host.
  if (!IsUnicastHostAddress(*address)) return fail(FormatIpv4(*address) + " names no single host");
  return address;
}

std::vector<IdentityItem> UnicastDiscovery::askHost(std::uint32_t address, std::uint16_t port,
                                                    std::uint64_t timeoutMilliseconds) {
  ListIdentitySocket socket(false);
  IdentityAnswers answers;
  const Deadline end(timeoutMilliseconds);
  // UDP has the first half of the time to itself; a device that stays silent there may sit
  // behind a filter that passes only TCP, which is asked next with what is left. A refused
  // or failed connection hands the rest of the time back to UDP.
  const Deadline tcpAfter(timeoutMilliseconds / 2);
  bool tcpAsked = false;
  const auto fromHost = [address](std::uint32_t sender) { return sender == address; };
  for (;;) {
    if (const int error = socket.send(address, port); error != 0) {
      throw EipError(std::string("sendto: ") + std::strerror(error));
    }
    const Deadline again(kAskAgainMilliseconds);
    for (;;) {
      const int wait = std::min({again.pollMilliseconds(), end.pollMilliseconds(),
                                 tcpAsked ? INT_MAX : tcpAfter.pollMilliseconds()});
      const auto received = socket.receive(wait, answers, fromHost);
      if (received == ListIdentitySocket::Received::kNewSender) return std::move(answers.items());
      if (end.expired()) return {};
      if (!tcpAsked && tcpAfter.expired()) {
        tcpAsked = true;
        std::vector<IdentityItem> items = ListIdentityOverTcp::ask(address, port, end);
        if (!items.empty()) return items;
        if (end.expired()) return {};
      }
      if (again.expired()) break;
    }
  }
}

std::vector<std::string> UnicastDiscovery::readWhereAsked(std::vector<IdentityItem>& items,
                                                          std::uint32_t address, std::uint16_t port) {
  std::vector<std::string> extraLines;
  extraLines.reserve(items.size());
  for (IdentityItem& item : items) {
    const std::uint32_t advertisedAddress = item.address;
    const std::uint16_t advertisedPort = item.port;
    const bool ownPort = advertisedAddress == address && advertisedPort != 0;
    item.address = address;
    item.port = ownPort ? advertisedPort : port;
    const bool moved = item.address != advertisedAddress || item.port != advertisedPort;
    extraLines.push_back(moved ? advertisedLine(advertisedAddress, advertisedPort) : std::string());
  }
  return extraLines;
}

std::vector<IdentityItem> UnicastDiscovery::searchRange(std::uint32_t first, std::uint32_t last,
                                                        std::uint16_t port, std::uint64_t timeoutMilliseconds,
                                                        const Progress& progress, std::size_t* notKept,
                                                        std::uint64_t longerThanQuietMilliseconds,
                                                        std::chrono::microseconds interval) {
  if (notKept != nullptr) *notKept = 0;
  if (last < first) throw EipError("the range ends before it begins");
  if (last - first >= kMaxRangeAddresses) {
    throw EipError("the range holds more than " + std::to_string(kMaxRangeAddresses) + " addresses");
  }
  const std::uint32_t total = last - first + 1;
  ListIdentitySocket socket(false);
  IdentityAnswers answers;
  const auto inRange = [first, last](std::uint32_t sender) { return sender >= first && sender <= last; };
  const auto goOn = [&](std::uint32_t asked) { return !progress || progress(asked, total); };

  // Each request waits a whole interval after the one before was sent, so that no stretch of
  // time, however short, sees more than the rate allows, even after a late wake-up.
  Clock::time_point nextSend = Clock::now();
  for (std::uint32_t asked = 0; asked < total; ++asked) {
    while (Clock::now() < nextSend) socket.receive(millisecondsUntil(nextSend), answers, inRange);
    if (!goOn(asked)) {
      if (notKept != nullptr) *notKept = answers.notKept();
      return std::move(answers.items());
    }
    const std::uint32_t address = first + asked;
    if (const int error = socket.send(address, port); error != 0) {
      Logger::write(LogLevel::kDebug,
                    "EtherNetIP_DiscoverRange: " + FormatIpv4(address) + " skipped: " + std::strerror(error));
    }
    nextSend = Clock::now() + interval;
  }

  // The last answers: as the broadcast search, until a whole time-out brings no new sender.
  const Deadline searchEnd(timeoutMilliseconds + longerThanQuietMilliseconds);
  Deadline quiet(timeoutMilliseconds);
  while (!quiet.expired() && !searchEnd.expired() && goOn(total)) {
    const int wait =
        std::min({quiet.pollMilliseconds(), searchEnd.pollMilliseconds(), kProgressEveryMilliseconds});
    if (socket.receive(wait, answers, inRange) == ListIdentitySocket::Received::kNewSender) {
      quiet = Deadline(timeoutMilliseconds);
    }
  }
  if (notKept != nullptr) *notKept = answers.notKept();
  return std::move(answers.items());
}

}  // namespace quillmar::eip
