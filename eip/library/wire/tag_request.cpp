// Building symbolic tag requests and the Unconnected Send that routes them.
#include "eip/library/wire/tag_request.h"

#include "bytes/byte_writer.h"
#include "eip/library/wire/tag_path.h"

namespace quillmar::eip {

namespace {

constexpr std::uint8_t kPriorityAndTickTime = 0x05;  // normal priority, 32 ms ticks
constexpr std::uint8_t kTimeoutTicks = 0x9C;         // 156 ticks, about 5 s

std::optional<std::vector<std::uint8_t>> buildTagRequest(std::uint8_t service, std::string_view tagName,
                                                         std::span<const std::uint8_t> tail) {
  auto path = encodeTagPath(tagName);
  if (!path) return std::nullopt;
  ByteWriter writer;
  writer.u8(service);
  writer.u8(static_cast<std::uint8_t>(path->size() / 2));
  writer.bytes(*path);
  writer.bytes(tail);
  return writer.take();
}

}  // namespace

std::optional<std::vector<std::uint8_t>> buildSymbolicPath(std::string_view tagName) {
  // A longer name would need its length cut to 8 bits, which would send a path that says
  // something other than the name: refuse it instead.
  if (tagName.size() > 0xFF) return std::nullopt;
  ByteWriter writer;
  writer.u8(cip::kAnsiExtendedSymbol);
  writer.u8(static_cast<std::uint8_t>(tagName.size()));
  writer.text(tagName);
  if (tagName.size() % 2 != 0) writer.u8(0x00);
  return writer.take();
}

std::optional<std::vector<std::uint8_t>> buildReadTagRequest(std::string_view tagName,
                                                             std::uint16_t elementCount) {
  ByteWriter count;
  count.u16le(elementCount);
  return buildTagRequest(cip::kReadTag, tagName, count.data());
}

std::optional<std::vector<std::uint8_t>> buildWriteTagRequest(std::string_view tagName,
                                                              std::span<const std::uint8_t> data) {
  return buildTagRequest(cip::kWriteTag, tagName, data);
}

std::vector<std::uint8_t> buildUnconnectedSendData(std::span<const std::uint8_t> embeddedRequest) {
  ByteWriter writer;
  writer.u8(kPriorityAndTickTime);
  writer.u8(kTimeoutTicks);
  writer.u16le(static_cast<std::uint16_t>(embeddedRequest.size()));
  writer.bytes(embeddedRequest);
  if (embeddedRequest.size() % 2 != 0) writer.u8(0x00);
  writer.u8(0x01);  // route path size in words
  writer.u8(0x00);  // reserved
  writer.u8(0x01);  // port 1: the backplane
  writer.u8(0x00);  // link address: slot 0
  return writer.take();
}

}  // namespace quillmar::eip
