// Encoding and decoding of the Connection Manager's Forward Open, Large Forward Open and Forward Close.
#include "eip/library/wire/io_forward_open.h"

#include <algorithm>
#include <utility>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"

namespace quillmar::eip {

namespace {

// Bit positions in the 16-bit form; the 32-bit form has the same flags 16 bits higher.
constexpr unsigned kRedundantOwnerBit = 15;
constexpr unsigned kKindShift = 13;
constexpr unsigned kPriorityShift = 10;
constexpr unsigned kVariableBit = 9;
constexpr std::uint16_t kSize16Mask = 0x01FF;

std::uint16_t flags16(const NetworkConnectionParameters& p) {
  return static_cast<std::uint16_t>((p.redundantOwner ? 1u << kRedundantOwnerBit : 0u) |
                                    (static_cast<unsigned>(p.kind) & 3u) << kKindShift |
                                    (static_cast<unsigned>(p.priority) & 3u) << kPriorityShift |
                                    (p.variableSize ? 1u << kVariableBit : 0u));
}

NetworkConnectionParameters fromFlags(std::uint16_t flags, std::uint16_t size) {
  NetworkConnectionParameters p;
  p.redundantOwner = (flags >> kRedundantOwnerBit & 1u) != 0;
  p.kind = static_cast<ConnectionKind>(flags >> kKindShift & 3u);
  p.priority = static_cast<ConnectionPriority>(flags >> kPriorityShift & 3u);
  p.variableSize = (flags >> kVariableBit & 1u) != 0;
  p.size = size;
  return p;
}

bool writePath(ByteWriter& writer, std::span<const std::uint8_t> path) {
  if (path.size() % 2 != 0 || path.size() / 2 > 0xFF) return false;
  writer.u8(static_cast<std::uint8_t>(path.size() / 2));
  return true;
}

}  // namespace

std::optional<std::uint16_t> NetworkConnectionParameters::packed16() const {
  if (size > kSize16Mask) return std::nullopt;
  return static_cast<std::uint16_t>(flags16(*this) | size);
}

std::uint32_t NetworkConnectionParameters::packed32() const {
  return static_cast<std::uint32_t>(flags16(*this)) << 16 | size;
}

NetworkConnectionParameters NetworkConnectionParameters::from16(std::uint16_t word) {
  return fromFlags(static_cast<std::uint16_t>(word & ~kSize16Mask), word & kSize16Mask);
}

NetworkConnectionParameters NetworkConnectionParameters::from32(std::uint32_t word) {
  return fromFlags(static_cast<std::uint16_t>(word >> 16), static_cast<std::uint16_t>(word));
}

std::optional<std::vector<std::uint8_t>> IoForwardOpenRequest::encode() const {
  ByteWriter writer;
  writer.u8(priorityTimeTick);
  writer.u8(timeoutTicks);
  writer.u32le(o2tConnectionId);
  writer.u32le(t2oConnectionId);
  writer.u16le(connectionSerial);
  writer.u16le(originatorVendorId);
  writer.u32le(originatorSerial);
  writer.u8(timeoutMultiplier);
  writer.zeros(3);  // reserved
  for (const auto& [rpi, parameters] :
       {std::pair{o2tRpiMicroseconds, o2tParameters}, std::pair{t2oRpiMicroseconds, t2oParameters}}) {
    writer.u32le(rpi);
    if (large) {
      writer.u32le(parameters.packed32());
    } else {
      const auto packed = parameters.packed16();
      if (!packed) return std::nullopt;
      writer.u16le(*packed);
    }
  }
  writer.u8(transportTrigger);
  if (!writePath(writer, connectionPath)) return std::nullopt;
  writer.bytes(connectionPath);
  return writer.take();
}

std::optional<IoForwardOpenRequest> IoForwardOpenRequest::decode(std::span<const std::uint8_t> data,
                                                                 bool large) {
  ByteReader reader(data);
  IoForwardOpenRequest request;
  request.large = large;
  request.priorityTimeTick = reader.u8();
  request.timeoutTicks = reader.u8();
  request.o2tConnectionId = reader.u32le();
  request.t2oConnectionId = reader.u32le();
  request.connectionSerial = reader.u16le();
  request.originatorVendorId = reader.u16le();
  request.originatorSerial = reader.u32le();
  request.timeoutMultiplier = reader.u8();
  reader.skip(3);
  request.o2tRpiMicroseconds = reader.u32le();
  request.o2tParameters = large ? NetworkConnectionParameters::from32(reader.u32le())
                                : NetworkConnectionParameters::from16(reader.u16le());
  request.t2oRpiMicroseconds = reader.u32le();
  request.t2oParameters = large ? NetworkConnectionParameters::from32(reader.u32le())
                                : NetworkConnectionParameters::from16(reader.u16le());
  request.transportTrigger = reader.u8();
  const std::size_t pathWords = reader.u8();
  const auto path = reader.bytes(pathWords * 2);
  if (!reader.ok()) return std::nullopt;
  request.connectionPath.assign(path.begin(), path.end());
  return request;
}

std::vector<std::uint8_t> IoForwardOpenSuccess::encode() const {
  ByteWriter writer;
  writer.u32le(o2tConnectionId);
  writer.u32le(t2oConnectionId);
  writer.u16le(connectionSerial);
  writer.u16le(originatorVendorId);
  writer.u32le(originatorSerial);
  writer.u32le(o2tApiMicroseconds);
  writer.u32le(t2oApiMicroseconds);
  const std::size_t words = std::min<std::size_t>(applicationReply.size() / 2, 0xFF);
  writer.u8(static_cast<std::uint8_t>(words));
  writer.u8(0);  // reserved
  writer.bytes(std::span(applicationReply).first(words * 2));
  return writer.take();
}

std::optional<IoForwardOpenSuccess> IoForwardOpenSuccess::decode(std::span<const std::uint8_t> data) {
  ByteReader reader(data);
  IoForwardOpenSuccess reply;
  reply.o2tConnectionId = reader.u32le();
  reply.t2oConnectionId = reader.u32le();
  reply.connectionSerial = reader.u16le();
  reply.originatorVendorId = reader.u16le();
  reply.originatorSerial = reader.u32le();
  reply.o2tApiMicroseconds = reader.u32le();
  reply.t2oApiMicroseconds = reader.u32le();
  const std::size_t words = reader.u8();
  reader.u8();
  const auto application = reader.bytes(words * 2);
  if (!reader.ok()) return std::nullopt;
  reply.applicationReply.assign(application.begin(), application.end());
  return reply;
}

std::vector<std::uint8_t> IoForwardOpenFailure::encode() const {
  ByteWriter writer;
  writer.u16le(connectionSerial);
  writer.u16le(originatorVendorId);
  writer.u32le(originatorSerial);
  writer.u8(remainingPathSize);
  writer.u8(0);  // reserved
  return writer.take();
}

std::optional<IoForwardOpenFailure> IoForwardOpenFailure::decode(std::span<const std::uint8_t> data) {
  ByteReader reader(data);
  IoForwardOpenFailure reply;
  reply.connectionSerial = reader.u16le();
  reply.originatorVendorId = reader.u16le();
  reply.originatorSerial = reader.u32le();
  reply.remainingPathSize = reader.u8();
  if (!reader.ok()) return std::nullopt;
  return reply;
}

std::optional<std::vector<std::uint8_t>> IoForwardCloseRequest::encode() const {
  ByteWriter writer;
  writer.u8(priorityTimeTick);
  writer.u8(timeoutTicks);
  writer.u16le(connectionSerial);
  writer.u16le(originatorVendorId);
  writer.u32le(originatorSerial);
  if (!writePath(writer, connectionPath)) return std::nullopt;
  writer.u8(0);  // reserved
  writer.bytes(connectionPath);
  return writer.take();
}

std::optional<IoForwardCloseRequest> IoForwardCloseRequest::decode(std::span<const std::uint8_t> data) {
  ByteReader reader(data);
  IoForwardCloseRequest request;
  request.priorityTimeTick = reader.u8();
  request.timeoutTicks = reader.u8();
  request.connectionSerial = reader.u16le();
  request.originatorVendorId = reader.u16le();
  request.originatorSerial = reader.u32le();
  const std::size_t pathWords = reader.u8();
  reader.u8();
  const auto path = reader.bytes(pathWords * 2);
  if (!reader.ok()) return std::nullopt;
  request.connectionPath.assign(path.begin(), path.end());
  return request;
}

}  // namespace quillmar::eip
