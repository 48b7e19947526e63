// Forward Open, Large Forward Open and Forward Close of a class 1 (cyclic I/O) connection: requests and
// replies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The service codes are those of every Forward Open and Forward Close.
#include "eip/library/wire/forward_open.h"

namespace quillmar::eip {

// Transport type/trigger byte: client (bit 7 clear), cyclic trigger (bits 6-4 zero), class 1.
inline constexpr std::uint8_t kClass1CyclicTransport = 0x01;

enum class ConnectionKind : std::uint8_t { kNull = 0, kMulticast = 1, kPointToPoint = 2 };
enum class ConnectionPriority : std::uint8_t { kLow = 0, kHigh = 1, kScheduled = 2, kUrgent = 3 };

// The network connection parameters word of one direction. The 16-bit form (Forward Open)
// keeps the size in bits 0-8; the 32-bit form (Large Forward Open) in bits 0-15 with the
// flags moved up by 16.
struct NetworkConnectionParameters {
  bool redundantOwner = false;  // false: exclusive owner
  ConnectionKind kind = ConnectionKind::kPointToPoint;
  ConnectionPriority priority = ConnectionPriority::kScheduled;
  bool variableSize = false;
  std::uint16_t size = 0;  // bytes of the connected data item (sequence count included)

  // nullopt when the size does not fit the 9 bits of the 16-bit form.
  std::optional<std::uint16_t> packed16() const;
  std::uint32_t packed32() const;
  static NetworkConnectionParameters from16(std::uint16_t word);
  static NetworkConnectionParameters from32(std::uint32_t word);
  bool operator==(const NetworkConnectionParameters&) const = default;
};

struct IoForwardOpenRequest {
  bool large = false;                    // Large Forward Open: 32-bit connection parameters
  std::uint8_t priorityTimeTick = 0x0A;  // normal priority, 2^10 ms ticks
  std::uint8_t timeoutTicks = 0x0E;      // with the tick: about 14 s for the unconnected request
  std::uint32_t o2tConnectionId = 0;     // the target chooses it (it receives O->T)
  std::uint32_t t2oConnectionId = 0;     // ours for point-to-point; the target's for multicast
  std::uint16_t connectionSerial = 0;
  std::uint16_t originatorVendorId = 0;
  std::uint32_t originatorSerial = 0;
  std::uint8_t timeoutMultiplier = 0;  // 0..7: the time-out is RPI x 4, x8, ... x512
  std::uint32_t o2tRpiMicroseconds = 0;
  NetworkConnectionParameters o2tParameters;
  std::uint32_t t2oRpiMicroseconds = 0;
  NetworkConnectionParameters t2oParameters;
  std::uint8_t transportTrigger = kClass1CyclicTransport;
  std::vector<std::uint8_t> connectionPath;  // packed segments, an even number of bytes

  // The request data after the Message Router header; nullopt when a size or the path does
  // not fit its field (a 16-bit form with a size over 511, an odd path).
  std::optional<std::vector<std::uint8_t>> encode() const;
  // For the target side. Fails when the data is short or the path runs past it.
  static std::optional<IoForwardOpenRequest> decode(std::span<const std::uint8_t> data, bool large);

  // The time-out multiplier as a factor (4 << multiplier, at most 512).
  unsigned timeoutFactor() const { return 4u << (timeoutMultiplier & 0x07); }
};

struct IoForwardOpenSuccess {
  std::uint32_t o2tConnectionId = 0;
  std::uint32_t t2oConnectionId = 0;
  std::uint16_t connectionSerial = 0;
  std::uint16_t originatorVendorId = 0;
  std::uint32_t originatorSerial = 0;
  std::uint32_t o2tApiMicroseconds = 0;  // the actual packet intervals the target grants
  std::uint32_t t2oApiMicroseconds = 0;
  std::vector<std::uint8_t> applicationReply;  // whole words

  std::vector<std::uint8_t> encode() const;
  static std::optional<IoForwardOpenSuccess> decode(std::span<const std::uint8_t> data);
};

// The data of a refused Forward Open (general status 0x01 and others); the reason itself is
// in the general and extended status of the Message Router answer.
struct IoForwardOpenFailure {
  std::uint16_t connectionSerial = 0;
  std::uint16_t originatorVendorId = 0;
  std::uint32_t originatorSerial = 0;
  std::uint8_t remainingPathSize = 0;

  std::vector<std::uint8_t> encode() const;
  static std::optional<IoForwardOpenFailure> decode(std::span<const std::uint8_t> data);
};

// A connection is named in Forward Close by the triad of serial, vendor and originator serial.
struct IoForwardCloseRequest {
  std::uint8_t priorityTimeTick = 0x0A;
  std::uint8_t timeoutTicks = 0x0E;
  std::uint16_t connectionSerial = 0;
  std::uint16_t originatorVendorId = 0;
  std::uint32_t originatorSerial = 0;
  std::vector<std::uint8_t> connectionPath;

  std::optional<std::vector<std::uint8_t>> encode() const;
  static std::optional<IoForwardCloseRequest> decode(std::span<const std::uint8_t> data);
};

}  // namespace quillmar::eip
