// Unconnected explicit messaging over SendRRData.
#include "eip/library/message_router.h"

#include "eip/library/eip_error.h"
#include "eip/library/message_router_request.h"

namespace quillmar::eip {

MessageRouterResponse MessageRouter::sendRequest(Session& session, std::uint8_t service, const EPath& path,
                                                 std::span<const std::uint8_t> data) const {
  MessageRouterRequest request;
  request.service = service;
  request.path = path.pack(session.pathPacking());
  request.data.assign(data.begin(), data.end());
  auto requestBytes = request.encode();
  if (!requestBytes) throw EipError("request path too long");

  CommonPacketFormat items;
  items.items.push_back({static_cast<std::uint16_t>(CpfItemType::kNullAddress), {}});
  items.items.push_back(
      {static_cast<std::uint16_t>(CpfItemType::kUnconnectedData), std::move(*requestBytes)});
  const CommonPacketFormat answer = session.sendRRData(items);

  const CpfItem* dataItem = answer.find(CpfItemType::kUnconnectedData);
  if (dataItem == nullptr) throw EipError("answer has no unconnected data item");
  auto response = MessageRouterResponse::decode(dataItem->data);
  if (!response) throw EipError("malformed Message Router response");
  return *response;
}

}  // namespace quillmar::eip
