// Decoding and encoding of Message Router responses.
#include "eip/library/wire/message_router_response.h"

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "eip/library/codes/cip_codes.h"

namespace quillmar::eip {

std::optional<MessageRouterResponse> MessageRouterResponse::decode(std::span<const std::uint8_t> bytes) {
  ByteReader reader(bytes);
  MessageRouterResponse response;
  response.replyService = reader.u8();
  reader.u8();  // reserved
  response.generalStatus = reader.u8();
  const std::uint8_t additionalWords = reader.u8();
  if (!reader.ok() || reader.remaining() < additionalWords * 2u) return std::nullopt;
  for (std::uint8_t i = 0; i < additionalWords; ++i) response.additionalStatus.push_back(reader.u16le());
  auto data = reader.rest();
  response.data.assign(data.begin(), data.end());
  return response;
}

std::optional<std::vector<std::uint8_t>> MessageRouterResponse::encode() const {
  if (additionalStatus.size() > 0xFF) return std::nullopt;
  ByteWriter writer;
  writer.u8(replyService);
  writer.u8(0);
  writer.u8(generalStatus);
  writer.u8(static_cast<std::uint8_t>(additionalStatus.size()));
  for (std::uint16_t word : additionalStatus) writer.u16le(word);
  writer.bytes(data);
  return writer.take();
}

ExpectedReply ExpectedReply::of(std::uint8_t service, std::span<const std::uint8_t> requestData) {
  ExpectedReply expected{service, 0};
  if (service != cip::kUnconnectedSend) return expected;
  // Priority and ticks, the carried request's size, then the carried request's service.
  ByteReader reader(requestData);
  reader.u8();
  reader.u8();
  const std::uint16_t size = reader.u16le();
  const std::uint8_t routed = reader.u8();
  if (reader.ok() && size != 0) expected.routedService = routed;
  return expected;
}

bool ExpectedReply::answeredBy(const MessageRouterResponse& response) const {
  const auto replyTo = [](std::uint8_t code) { return static_cast<std::uint8_t>(code | cip::kReplyFlag); };
  if (service != cip::kUnconnectedSend) return response.replyService == replyTo(service);
  if (response.replyService == replyTo(service)) return response.generalStatus != cip::kSuccess;
  return routedService != 0 && response.replyService == replyTo(routedService);
}

}  // namespace quillmar::eip
