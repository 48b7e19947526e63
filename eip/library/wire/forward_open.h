// Forward Open (standard and large), its reply, and Forward Close: the Connection Manager's connection
// services.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillmar::eip {

inline constexpr std::uint8_t kForwardOpenService = 0x54;
inline constexpr std::uint8_t kLargeForwardOpenService = 0x5B;
inline constexpr std::uint8_t kForwardCloseService = 0x4E;

// Connection sizes: the standard Forward Open says at most 511 in 9 bits; 504 is what every
// adapter that takes explicit messages takes. The large one says 16 bits; 4002 is the largest
// that controllers take.
inline constexpr std::uint16_t kStandardConnectionSize = 504;
inline constexpr std::uint16_t kLargeConnectionSize = 4002;
inline constexpr std::uint16_t kLargestStandardConnectionSize = 0x1FF;

// Server, application-object trigger, class 3: explicit messages on a connection.
inline constexpr std::uint8_t kClass3ServerTransport = 0xA3;

// Who opens the connection: the three values together tell the target one originator's
// connection from another's (a second Forward Open with the same three is a duplicate).
struct ConnectionTriad {
  std::uint16_t connectionSerial = 0;
  std::uint16_t originatorVendorId = 0;
  std::uint32_t originatorSerial = 0;
};

struct ForwardOpenRequest {
  bool large = false;                      // Large Forward Open (0x5B): 32-bit network connection parameters
  std::uint32_t originatorToTargetId = 0;  // the target chooses its own; 0 here
  std::uint32_t targetToOriginatorId = 0;  // ours: the id the target's answers will carry
  ConnectionTriad triad;
  std::uint8_t timeoutMultiplier = 0;                      // 0: x4, 1: x8, ... 7: x512
  std::uint32_t rpiMicroseconds = 0;                       // both directions
  std::uint16_t connectionSize = kStandardConnectionSize;  // both directions
  std::vector<std::uint8_t> connectionPath;  // route port segments and the Message Router's path

  // The service's request data (after the service and its path to the Connection Manager).
  // nullopt when a standard request asks for more than 511 bytes or the path is odd or too long.
  std::optional<std::vector<std::uint8_t>> encode() const;
  // Read back by the simulator; the service code tells which layout.
  static std::optional<ForwardOpenRequest> decode(std::span<const std::uint8_t> data, bool large);
};

// What a Forward Open that succeeded answers: the connection ids both ways and the actual
// packet intervals.
struct ForwardOpenReply {
  std::uint32_t originatorToTargetId = 0;
  std::uint32_t targetToOriginatorId = 0;
  ConnectionTriad triad;
  std::uint32_t originatorToTargetApiMicroseconds = 0;
  std::uint32_t targetToOriginatorApiMicroseconds = 0;

  // nullopt when the data is shorter than its fixed part or the application reply runs past it.
  static std::optional<ForwardOpenReply> decode(std::span<const std::uint8_t> data);
  std::vector<std::uint8_t> encode() const;  // used by the simulator: no application reply
};

struct ForwardCloseRequest {
  ConnectionTriad triad;
  std::vector<std::uint8_t> connectionPath;

  std::optional<std::vector<std::uint8_t>> encode() const;
  static std::optional<ForwardCloseRequest> decode(std::span<const std::uint8_t> data);
};

// The triad a refused Forward Open or Forward Close echoes, and the remaining path size.
struct ConnectionRefusalData {
  ConnectionTriad triad;
  std::uint8_t remainingPathSize = 0;

  static std::optional<ConnectionRefusalData> decode(std::span<const std::uint8_t> data);
  std::vector<std::uint8_t> encode() const;
};

// The 16-bit (standard) and 32-bit (large) network connection parameters of a point-to-point
// connection of low priority with a variable size up to `size`.
std::uint16_t standardConnectionParameters(std::uint16_t size);
std::uint32_t largeConnectionParameters(std::uint16_t size);

}  // namespace quillmar::eip
