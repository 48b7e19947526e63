// Encoding and decoding the service list of a Multiple Service Packet.
#include "eip/library/wire/multiple_service_packet.h"

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"

namespace quillmar::eip {

std::optional<std::vector<std::uint8_t>> encodeMultipleServiceData(
    std::span<const std::vector<std::uint8_t>> services) {
  if (services.size() > 0xFFFF) return std::nullopt;
  ByteWriter writer;
  writer.u16le(static_cast<std::uint16_t>(services.size()));
  std::size_t offset = 2 + kMultipleServiceOffsetSize * services.size();
  for (const auto& service : services) {
    if (offset > 0xFFFF) return std::nullopt;
    writer.u16le(static_cast<std::uint16_t>(offset));
    offset += service.size();
  }
  for (const auto& service : services) writer.bytes(service);
  return writer.take();
}

std::optional<std::vector<std::span<const std::uint8_t>>> decodeMultipleServiceData(
    std::span<const std::uint8_t> data) {
  ByteReader reader(data);
  const std::size_t count = reader.u16le();
  std::vector<std::size_t> offsets;
  offsets.reserve(count);
  for (std::size_t i = 0; i < count && reader.ok(); ++i) offsets.push_back(reader.u16le());
  if (!reader.ok()) return std::nullopt;
  const std::size_t firstService = reader.position();
  std::vector<std::span<const std::uint8_t>> services;
  services.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t begin = offsets[i];
    const std::size_t end = i + 1 < count ? offsets[i + 1] : data.size();
    if (begin < firstService || end < begin || end > data.size()) return std::nullopt;
    services.push_back(data.subspan(begin, end - begin));
  }
  return services;
}

MultipleServiceReply readMultipleServiceReply(const MessageRouterResponse* response,
                                              std::span<const ExpectedReply> expected) {
  MultipleServiceReply reply;
  const auto replyService = static_cast<std::uint8_t>(cip::kMultipleServicePacket | cip::kReplyFlag);
  if (response == nullptr) return reply;
  if (response->replyService != replyService) {
    reply.kind = MultipleServiceReply::Kind::kOtherRequest;
    return reply;
  }
  switch (response->generalStatus) {
    case cip::kSuccess:
    case cip::kEmbeddedServiceError:
      break;
    case cip::kServiceNotSupported:
    case cip::kPathDestinationUnknown:
    case cip::kObjectDoesNotExist:
    case cip::kPathSegmentError:
      return reply;
    default:
      reply.kind = MultipleServiceReply::Kind::kNotTaken;
      return reply;
  }
  const auto services = decodeMultipleServiceData(response->data);
  if (!services || services->size() != expected.size()) return reply;
  std::vector<MessageRouterResponse> answers;
  answers.reserve(services->size());
  for (std::size_t i = 0; i < services->size(); ++i) {
    auto answer = MessageRouterResponse::decode((*services)[i]);
    if (!answer) return reply;
    if (!expected[i].answeredBy(*answer)) {
      reply.kind = MultipleServiceReply::Kind::kOtherRequest;
      return reply;
    }
    answers.push_back(std::move(*answer));
  }
  reply.kind = MultipleServiceReply::Kind::kAnswers;
  reply.answers = std::move(answers);
  return reply;
}

}  // namespace quillmar::eip
