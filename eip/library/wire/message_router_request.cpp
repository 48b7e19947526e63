// Encoding and decoding of Message Router requests.
#include "eip/library/wire/message_router_request.h"

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"

namespace quillmar::eip {

std::optional<std::vector<std::uint8_t>> MessageRouterRequest::encode() const {
  if (path.size() % 2 != 0 || path.size() / 2 > 0xFF) return std::nullopt;
  ByteWriter writer;
  writer.u8(service);
  writer.u8(static_cast<std::uint8_t>(path.size() / 2));
  writer.bytes(path);
  writer.bytes(data);
  return writer.take();
}

std::optional<MessageRouterRequest> MessageRouterRequest::decode(std::span<const std::uint8_t> bytes) {
  ByteReader reader(bytes);
  MessageRouterRequest request;
  request.service = reader.u8();
  const std::size_t pathWords = reader.u8();
  auto path = reader.bytes(pathWords * 2);
  if (!reader.ok()) return std::nullopt;
  auto data = reader.rest();
  request.path.assign(path.begin(), path.end());
  request.data.assign(data.begin(), data.end());
  return request;
}

}  // namespace quillmar::eip
