// Device search: one ListIdentity datagram, then every answer until the line has gone quiet.
#pragma once

#include <cstdint>
#include <vector>

#include "eip/library/access/list_identity_socket.h"
#include "eip/library/wire/identity_item.h"

namespace quillmar::eip {

class DiscoveryManager {
 public:
  // How long a search may go on beyond its quiet time, however many answers keep coming.
  static constexpr std::uint64_t kDefaultLongerThanQuietMilliseconds = 10000;

  // Raises EipError when the address is not dotted IPv4 text or the port is out of range.
  // A search ends at the latest receiveTimeout + longerThanQuiet after it began.
  DiscoveryManager(const char* broadcastAddress, int port, std::uint64_t receiveTimeoutMilliseconds,
                   std::uint64_t longerThanQuietMilliseconds = kDefaultLongerThanQuietMilliseconds);

  // Sends the request from a socket with broadcast permission and collects identity items in
  // arrival order until no answer has come for the whole time-out, or the search's bound has
  // passed. Only the first answer of each sender (address and port) counts: a device that
  // answers again, or one address flooding the same answer, adds nothing. A datagram that is
  // not a ListIdentity reply is skipped (debug log line). An item whose advertised address
  // names no single host carries the sender's address instead. At most kMaxItems items are
  // kept; `notKept` (when given) receives how many more valid answers came. Raises EipError
  // on a socket error.
  std::vector<IdentityItem> discover(std::size_t* notKept = nullptr) const;

  // The largest answer taken; longer datagrams are cut, fail to parse and are skipped.
  static constexpr std::size_t kMaxAnswerSize = ListIdentitySocket::kMaxAnswerSize;
  // Far more than any discovery text can hold; keeps a flood of senders from filling memory.
  static constexpr std::size_t kMaxItems = IdentityAnswers::kMaxItems;

 private:
  std::uint32_t address_;
  std::uint16_t port_;
  std::uint64_t receiveTimeoutMilliseconds_;
  std::uint64_t longerThanQuietMilliseconds_;
};

}  // namespace quillmar::eip
