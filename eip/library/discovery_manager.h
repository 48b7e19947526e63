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
  // arrival order until one receive has waited the whole time-out. Raises EipError on a
  // socket error or on an answer that is not a ListIdentity reply.
  std::vector<IdentityItem> discover() const;

  // The largest answer taken; longer datagrams are cut and then fail to parse.
  static constexpr std::size_t kMaxAnswerSize = 504;

 private:
  std::uint32_t address_;
  std::uint16_t port_;
  std::uint64_t receiveTimeoutMilliseconds_;
};

}  // namespace quillmar::eip
