// Building the Unconnected Send along a route.
#include "eip/library/wire/unconnected_send.h"

#include "bytes/byte_writer.h"

namespace quillmar::eip {

namespace {

constexpr std::uint8_t kPriorityAndTickTime = 0x05;  // normal priority, 32 ms ticks
constexpr std::uint8_t kTimeoutTicks = 0x9C;         // 156 ticks, about 5 s

}  // namespace

std::optional<std::vector<std::uint8_t>> buildRoutedUnconnectedSend(
    std::span<const std::uint8_t> embeddedRequest, const RoutePath& route) {
  const auto segments = route.encode();
  if (route.none() || !segments || segments->size() / 2 > 0xFF || embeddedRequest.size() > 0xFFFF)
    return std::nullopt;
  ByteWriter writer;
  writer.u8(kPriorityAndTickTime);
  writer.u8(kTimeoutTicks);
  writer.u16le(static_cast<std::uint16_t>(embeddedRequest.size()));
  writer.bytes(embeddedRequest);
  if (embeddedRequest.size() % 2 != 0) writer.u8(0x00);
  writer.u8(static_cast<std::uint8_t>(segments->size() / 2));
  writer.u8(0x00);  // reserved
  writer.bytes(*segments);
  return writer.take();
}

}  // namespace quillmar::eip
