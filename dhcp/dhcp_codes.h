// The numbers of BOOTP and DHCP that the server's decoder, encoder and decisions share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillmar::dhcp {

constexpr std::uint16_t kServerPort = 67;
constexpr std::uint16_t kClientPort = 68;

constexpr std::uint8_t kBootRequest = 1;
constexpr std::uint8_t kBootReply = 2;
constexpr std::uint8_t kHardwareEthernet = 1;
constexpr std::uint8_t kEthernetAddressLength = 6;

// op .. file: the fixed part of every BOOTP and DHCP message.
constexpr std::size_t kFixedLength = 236;
constexpr std::size_t kHardwareAddressField = 16;
constexpr std::size_t kServerNameField = 64;
constexpr std::size_t kBootFileField = 128;
// A BOOTP message is never shorter than its 64-byte vendor area makes it; relays count on it.
constexpr std::size_t kMinimumMessageLength = 300;
constexpr std::uint32_t kMagicCookie = 0x63825363;
// The client's flags word: the one bit it defines asks for a broadcast answer.
constexpr std::uint16_t kBroadcastFlag = 0x8000;

enum class Option : std::uint8_t {
  kPad = 0,
  kSubnetMask = 1,
  kRouter = 3,
  kDomainNameServer = 6,
  kHostName = 12,
  kRequestedAddress = 50,
  kLeaseTime = 51,
  kMessageType = 53,
  kServerIdentifier = 54,
  kParameterList = 55,
  kVendorClass = 60,
  kClientIdentifier = 61,
  kEnd = 255,
};

enum class MessageType : std::uint8_t {
  kDiscover = 1,
  kOffer = 2,
  kRequest = 3,
  kDecline = 4,
  kAck = 5,
  kNak = 6,
  kRelease = 7,
  kInform = 8,
};

// "DISCOVER", "OFFER", ... or "type N" for a number the protocol does not name.
std::string MessageTypeName(std::uint8_t type);

// A lease that never ends.
constexpr std::uint32_t kInfiniteLease = 0xFFFFFFFF;
// One day: long enough that a device keeps its address through a shift, short enough that an
// address handed out by mistake comes free again by itself.
constexpr std::uint32_t kDefaultLeaseSeconds = 86400;

}  // namespace quillmar::dhcp
