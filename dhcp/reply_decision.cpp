// The server's choice of answer for each request it sees.
#include "dhcp/reply_decision.h"

#include "dhcp/dhcp_codes.h"

namespace quillmar::dhcp {
namespace {

DhcpReply ReplyFor(const DhcpRequest& request, const AddressAssignment& assignment, const ServerTerms& terms,
                   std::optional<MessageType> type) {
  DhcpReply reply;
  if (type) reply.message_type = static_cast<std::uint8_t>(*type);
  reply.transaction = request.transaction;
  reply.flags = request.flags;
  reply.relay_address = request.relay_address;
  reply.mac = request.mac;
  reply.with_options = request.has_cookie || request.is_dhcp();
  reply.server_identifier = terms.server_identifier;
  if (type == MessageType::kNak) return reply;
  if (type == MessageType::kAck) reply.client_address = request.client_address;
  if (!type) reply.client_address = request.client_address;
  reply.your_address = assignment.address;
  reply.lease_seconds = terms.lease_seconds;
  reply.subnet_mask = assignment.mask();
  reply.router = assignment.gateway;
  reply.dns = assignment.dns;
  return reply;
}

ReplyDecision AnswerRequest(const DhcpRequest& request, const AddressAssignment& assignment,
                            const ServerTerms& terms) {
  const auto answer = [&](bool agreed) {
    return ReplyDecision{ReplyFor(request, assignment, terms, agreed ? MessageType::kAck : MessageType::kNak),
                         {}};
  };
  if (request.server_identifier) {
    if (*request.server_identifier != terms.server_identifier) {
      return {std::nullopt, "the client chose the server " + Ipv4Text(*request.server_identifier)};
    }
    return answer(request.requested_address == assignment.address);
  }
  if (request.requested_address) return answer(*request.requested_address == assignment.address);
  if (request.client_address != 0) return answer(request.client_address == assignment.address);
  return {std::nullopt, "a REQUEST without a requested or current address"};
}

}  // namespace

ReplyDecision DecideReply(const DhcpRequest& request, const AssignmentTable& assignments,
                          const ServerTerms& terms) {
  const AddressAssignment* assignment = assignments.Find(request.mac);
  if (!assignment) return {std::nullopt, "no address is assigned to " + MacText(request.mac)};
  if (!request.is_dhcp()) return {ReplyFor(request, *assignment, terms, std::nullopt), {}};
  switch (static_cast<MessageType>(*request.message_type)) {
    case MessageType::kDiscover:
      return {ReplyFor(request, *assignment, terms, MessageType::kOffer), {}};
    case MessageType::kRequest:
      return AnswerRequest(request, *assignment, terms);
    default:
      return {std::nullopt, MessageTypeName(*request.message_type) + " needs no answer"};
  }
}

}  // namespace quillmar::dhcp
