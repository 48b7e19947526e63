// Fuzz target: any datagram to the BOOTP/DHCP server port, decoded and, where it decodes,
// answered as the server would answer an assigned MAC; the answer must encode within bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "dhcp/address_assignment.h"
#include "dhcp/dhcp_reply.h"
#include "dhcp/dhcp_request.h"
#include "dhcp/reply_decision.h"

using namespace quillmar::dhcp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const DhcpRequestDecoding decoded = DecodeDhcpRequest(std::span<const std::uint8_t>(data, size));
  if (decoded.request.has_value() == !decoded.error.empty()) std::abort();
  if (!decoded.request) return 0;
  AddressAssignment assignment;
  assignment.mac = decoded.request->mac;
  assignment.address = 0xC000020A;
  AssignmentTable table;
  table.Add(assignment);
  const ReplyDecision decision = DecideReply(*decoded.request, table, {0xC0000201, 600});
  if (decision.reply && EncodeDhcpReply(*decision.reply).size() < 300) std::abort();
  return 0;
}
