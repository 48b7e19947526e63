// Encoding and decoding of Forward Open, Large Forward Open, their replies and Forward Close.
#include "eip/library/wire/forward_open.h"

#include <algorithm>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"

namespace quillmar::eip {

namespace {

constexpr std::uint8_t kPriorityAndTickTime = 0x05;  // normal priority, 32 ms ticks
constexpr std::uint8_t kTimeoutTicks = 0x9C;         // 156 ticks, about 5 s for the open itself

constexpr std::uint32_t kPointToPoint = 2;  // connection type
constexpr std::uint32_t kVariableSize = 1;

void writeTriad(ByteWriter& writer, const ConnectionTriad& triad) {
  writer.u16le(triad.connectionSerial);
  writer.u16le(triad.originatorVendorId);
  writer.u32le(triad.originatorSerial);
}

ConnectionTriad readTriad(ByteReader& reader) {
  ConnectionTriad triad;
  triad.connectionSerial = reader.u16le();
  triad.originatorVendorId = reader.u16le();
  triad.originatorSerial = reader.u32le();
  return triad;
}

bool writePath(ByteWriter& writer, const std::vector<std::uint8_t>& path) {
  if (path.size() % 2 != 0 || path.size() / 2 > 0xFF) return false;
  writer.u8(static_cast<std::uint8_t>(path.size() / 2));
  return true;
}

std::optional<std::vector<std::uint8_t>> readPath(ByteReader& reader, bool reservedAfterSize) {
  const std::size_t words = reader.u8();
  if (reservedAfterSize) reader.u8();
  auto path = reader.bytes(words * 2);
  if (!reader.ok()) return std::nullopt;
  return std::vector<std::uint8_t>(path.begin(), path.end());
}

}  // namespace

std::uint16_t standardConnectionParameters(std::uint16_t size) {
  return static_cast<std::uint16_t>((kPointToPoint << 13) | (kVariableSize << 9) |
                                    (size & kLargestStandardConnectionSize));
}

std::uint32_t largeConnectionParameters(std::uint16_t size) {
  return (kPointToPoint << 29) | (kVariableSize << 25) | size;
}

std::optional<std::vector<std::uint8_t>> ForwardOpenRequest::encode() const {
  if (!large && connectionSize > kLargestStandardConnectionSize) return std::nullopt;
  ByteWriter writer;
  writer.u8(kPriorityAndTickTime);
  writer.u8(kTimeoutTicks);
  writer.u32le(originatorToTargetId);
  writer.u32le(targetToOriginatorId);
  writeTriad(writer, triad);
  writer.u8(timeoutMultiplier);
  writer.zeros(3);  // reserved
  for (int direction = 0; direction < 2; ++direction) {
    writer.u32le(rpiMicroseconds);
    if (large) {
      writer.u32le(largeConnectionParameters(connectionSize));
    } else {
      writer.u16le(standardConnectionParameters(connectionSize));
    }
  }
  writer.u8(kClass3ServerTransport);
  if (!writePath(writer, connectionPath)) return std::nullopt;
  writer.bytes(connectionPath);
  return writer.take();
}

std::optional<ForwardOpenRequest> ForwardOpenRequest::decode(std::span<const std::uint8_t> data, bool large) {
  ByteReader reader(data);
  ForwardOpenRequest request;
  request.large = large;
  reader.u8();
  reader.u8();
  request.originatorToTargetId = reader.u32le();
  request.targetToOriginatorId = reader.u32le();
  request.triad = readTriad(reader);
  request.timeoutMultiplier = reader.u8();
  reader.skip(3);
  std::uint32_t sizes[2] = {0, 0};
  for (std::uint32_t& size : sizes) {
    request.rpiMicroseconds = reader.u32le();
    size = large ? (reader.u32le() & 0xFFFF) : (reader.u16le() & kLargestStandardConnectionSize);
  }
  // A transport other than class 3 is the caller's to refuse; the simulator reads it below.
  const std::uint8_t transport = reader.u8();
  auto path = readPath(reader, false);
  if (!path || !reader.ok() || transport != kClass3ServerTransport) return std::nullopt;
  request.connectionSize = static_cast<std::uint16_t>(std::min(sizes[0], sizes[1]));
  request.connectionPath = std::move(*path);
  return request;
}

std::optional<ForwardOpenReply> ForwardOpenReply::decode(std::span<const std::uint8_t> data) {
  ByteReader reader(data);
  ForwardOpenReply reply;
  reply.originatorToTargetId = reader.u32le();
  reply.targetToOriginatorId = reader.u32le();
  reply.triad = readTriad(reader);
  reply.originatorToTargetApiMicroseconds = reader.u32le();
  reply.targetToOriginatorApiMicroseconds = reader.u32le();
  const std::size_t applicationWords = reader.u8();
  reader.u8();  // reserved
  reader.skip(applicationWords * 2);
  if (!reader.ok()) return std::nullopt;
  return reply;
}

std::vector<std::uint8_t> ForwardOpenReply::encode() const {
  ByteWriter writer;
  writer.u32le(originatorToTargetId);
  writer.u32le(targetToOriginatorId);
  writeTriad(writer, triad);
  writer.u32le(originatorToTargetApiMicroseconds);
  writer.u32le(targetToOriginatorApiMicroseconds);
  writer.u8(0);  // no application reply
  writer.u8(0);  // reserved
  return writer.take();
}

std::optional<std::vector<std::uint8_t>> ForwardCloseRequest::encode() const {
  ByteWriter writer;
  writer.u8(kPriorityAndTickTime);
  writer.u8(kTimeoutTicks);
  writeTriad(writer, triad);
  if (!writePath(writer, connectionPath)) return std::nullopt;
  writer.u8(0);  // reserved
  writer.bytes(connectionPath);
  return writer.take();
}

std::optional<ForwardCloseRequest> ForwardCloseRequest::decode(std::span<const std::uint8_t> data) {
  ByteReader reader(data);
  ForwardCloseRequest request;
  reader.u8();
  reader.u8();
  request.triad = readTriad(reader);
  auto path = readPath(reader, true);
  if (!path) return std::nullopt;
  request.connectionPath = std::move(*path);
  return request;
}

std::optional<ConnectionRefusalData> ConnectionRefusalData::decode(std::span<const std::uint8_t> data) {
  ByteReader reader(data);
  ConnectionRefusalData refusal;
  refusal.triad = readTriad(reader);
  refusal.remainingPathSize = reader.u8();
  if (!reader.ok()) return std::nullopt;
  return refusal;
}

std::vector<std::uint8_t> ConnectionRefusalData::encode() const {
  ByteWriter writer;
  writeTriad(writer, triad);
  writer.u8(remainingPathSize);
  writer.u8(0);  // reserved
  return writer.take();
}

}  // namespace quillmar::eip
