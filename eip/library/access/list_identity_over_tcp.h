// ListIdentity asked over a TCP connection, for a device whose UDP port is filtered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "eip/library/access/deadline.h"
#include "eip/library/wire/identity_item.h"

namespace quillmar::eip {

// The encapsulation takes ListIdentity on TCP as well: one 24-byte header with command
// 0x0063 and no session, answered by the same reply as on UDP. Firewalls that pass only the
// TCP port of explicit messaging then still let a device be found.
class ListIdentityOverTcp {
 public:
  // The longest reply taken, as on UDP: a device that says more is not read.
  static constexpr std::size_t kMaxReplySize = 504;

  // Connects to address:port, sends the request and reads one reply, all before `deadline`.
  // The reply's identity items (an unusable advertised address replaced by the one asked),
  // or none when the connection is refused, nothing came in time, the peer closed first or
  // the reply is no ListIdentity reply. Never raises: a device that cannot be reached so is
  // simply not found this way.
  static std::vector<IdentityItem> ask(std::uint32_t address, std::uint16_t port, const Deadline& deadline);
};

}  // namespace quillmar::eip
