// Whether and how the server answers a request: only assigned MACs get an answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dhcp/address_assignment.h"
#include "dhcp/dhcp_reply.h"
#include "dhcp/dhcp_request.h"

namespace quillmar::dhcp {

struct ServerTerms {
  std::uint32_t server_identifier = 0;  // the chosen interface's own IPv4 address
  std::uint32_t lease_seconds = kDefaultLeaseSeconds;
};

struct ReplyDecision {
  std::optional<DhcpReply> reply;
  std::string reason;  // why nothing is sent, when nothing is
};

// A BOOTP request gets a BOOTREPLY, DISCOVER an OFFER; a REQUEST gets an ACK when it asks for the
// assigned address (chosen from our OFFER, on reboot or on renewal) and a NAK when it asks for
// another; a REQUEST that chose another server, DECLINE, RELEASE and INFORM get nothing.
ReplyDecision DecideReply(const DhcpRequest& request, const AssignmentTable& assignments,
                          const ServerTerms& terms);

}  // namespace quillmar::dhcp
