// Unconnected explicit messaging over SendRRData.
#include "eip/library/access/message_router.h"

#include <cstdio>
#include <string>

#include "eip/library/access/eip_error.h"
#include "eip/library/wire/message_router_request.h"

namespace quillmar::eip {

namespace {

std::string hexByte(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

}  // namespace

MessageRouterResponse MessageRouter::sendRequest(Session& session, std::uint8_t service, const EPath& path,
                                                 std::span<const std::uint8_t> data) const {
  auto response = trySendRequest(session, service, path, data);
  if (!response)
    throw EipError("answer has no readable Message Router response", FailureKind::kMalformedAnswer);
  return *response;
}

std::optional<MessageRouterResponse> MessageRouter::trySendRequest(Session& session, std::uint8_t service,
                                                                   const EPath& path,
                                                                   std::span<const std::uint8_t> data) const {
  MessageRouterRequest request;
  request.service = service;
  request.path = path.pack(session.pathPacking());
  request.data.assign(data.begin(), data.end());
  auto requestBytes = request.encode();
  if (!requestBytes) throw EipError("request path too long", FailureKind::kBadArguments);

  CommonPacketFormat items;
  items.items.push_back({static_cast<std::uint16_t>(CpfItemType::kNullAddress), {}});
  items.items.push_back(
      {static_cast<std::uint16_t>(CpfItemType::kUnconnectedData), std::move(*requestBytes)});
  const CommonPacketFormat answer = session.sendRRData(items);

  const CpfItem* dataItem = answer.find(CpfItemType::kUnconnectedData);
  if (dataItem == nullptr) return std::nullopt;
  auto response = MessageRouterResponse::decode(dataItem->data);
  // A reply to some other service (a Set's answer to a Get, a tag's answer to an attribute)
  // would be shown as this request's value; it ends the exchange and, with it, the session.
  if (response && !ExpectedReply::of(service, data).answeredBy(*response)) {
    throw EipError("answer to another request: reply service " + hexByte(response->replyService) +
                       " to service " + hexByte(service),
                   FailureKind::kMalformedAnswer);
  }
  return response;
}

}  // namespace quillmar::eip
