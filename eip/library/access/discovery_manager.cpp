// ListIdentity discovery over UDP.
#include "eip/library/access/discovery_manager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "eip/library/access/deadline.h"
#include "eip/library/access/eip_error.h"
#include "endpoint/ipv4_endpoint.h"

namespace quillmar::eip {

DiscoveryManager::DiscoveryManager(const char* broadcastAddress, int port,
                                   std::uint64_t receiveTimeoutMilliseconds,
                                   std::uint64_t longerThanQuietMilliseconds)
    : receiveTimeoutMilliseconds_(receiveTimeoutMilliseconds),
      longerThanQuietMilliseconds_(longerThanQuietMilliseconds) {
  const auto address = ParseIpv4(broadcastAddress);
  if (!address) throw EipError("invalid IPv4 address");
  const auto portNumber = PortNumber(port);
  if (!portNumber) throw EipError("invalid port " + std::to_string(port));
  address_ = *address;
  port_ = *portNumber;
}

std::vector<IdentityItem> DiscoveryManager::discover(std::size_t* notKept) const {
  if (notKept != nullptr) *notKept = 0;
  // Fixed when the search begins: answers that keep coming (a large plant, or someone
  // answering on purpose again and again) cannot keep it going past this.
  const Deadline searchEnd(receiveTimeoutMilliseconds_ + longerThanQuietMilliseconds_);
  ListIdentitySocket socket(true);
  if (const int error = socket.send(address_, port_); error != 0) {
    throw EipError(std::string("sendto: ") + std::strerror(error));
  }
  IdentityAnswers answers;
  // Like a socket receive time-out, each new sender's answer gives the search the whole
  // time-out afresh; datagrams that are no answer, or come from a sender already heard, do
  // not, so a stream of them cannot keep the search going.
  Deadline deadline(receiveTimeoutMilliseconds_);
  for (;;) {
    const auto received =
        socket.receive(std::min(deadline.pollMilliseconds(), searchEnd.pollMilliseconds()), answers);
    if (received == ListIdentitySocket::Received::kNothing) break;
    if (received == ListIdentitySocket::Received::kNewSender)
      deadline = Deadline(receiveTimeoutMilliseconds_);
    if (searchEnd.expired() || deadline.expired()) break;
  }
  if (notKept != nullptr) *notKept = answers.notKept();
  return std::move(answers.items());
}

}  // namespace quillmar::eip
