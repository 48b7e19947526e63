// Device search: one ListIdentity datagram, then every answer until the line has gone quiet.
#pragma once

#include <cstdint>
#include <vector>

#include "eip/library/identity_item.h"

namespace quillmar::eip {

class DiscoveryManager {
 public:
  // Raises EipError when the address is not dotted IPv4 text or the port is out of range.
  DiscoveryManager(const char* broadcastAddress, int port, std::uint64_t receiveTimeoutMilliseconds);

  // Sends the request from a socket with broadcast permission and collects identity items in
  // arrival order until no answer has come for the whole time-out. A datagram that is not a
  // ListIdentity reply is skipped (debug log line). An item whose advertised address names
  // no single host carries the sender's address instead. Raises EipError on a socket error.
  std::vector<IdentityItem> discover() const;

  // The largest answer taken; longer datagrams are cut, fail to parse and are skipped.
  static constexpr std::size_t kMaxAnswerSize = 504;

 private:
  std::uint32_t address_;
  std::uint16_t port_;
  std::uint64_t receiveTimeoutMilliseconds_;
};

}  // namespace quillmar::eip
