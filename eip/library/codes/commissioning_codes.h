// The CIP codes of commissioning: the objects a device is configured, reset, asked for its EDS
// file and for its health through, their services and their attribute numbers.
#pragma once

#include <cstdint>

#include "eip/library/codes/cip_attributes.h"

namespace quillmar::cip {

// The TCP/IP Interface (0xF5) and Ethernet Link (0xF6) classes are named in cip_attributes.h.
inline constexpr std::uint16_t kFileClass = 0x37;
// The File Object instance that holds the device's own EDS file.
inline constexpr std::uint16_t kEdsFileInstance = 0xC8;

inline constexpr std::uint8_t kResetService = 0x05;
inline constexpr std::uint8_t kInitiateUploadService = 0x4B;
inline constexpr std::uint8_t kUploadTransferService = 0x4F;

// Identity Reset types.
inline constexpr std::uint8_t kResetPowerCycle = 0;
inline constexpr std::uint8_t kResetOutOfBox = 1;
inline constexpr std::uint8_t kResetOutOfBoxKeepCommunication = 2;

// TCP/IP Interface instance attributes.
enum TcpIpAttribute : std::uint16_t {
  kTcpIpStatus = 1,
  kTcpIpConfigurationCapability = 2,
  kTcpIpConfigurationControl = 3,
  kTcpIpInterfaceConfiguration = 5,
  kTcpIpHostName = 6,
  kTcpIpInactivityTimeout = 13,
};

// Configuration Capability bits.
inline constexpr std::uint32_t kCapabilityBootpClient = 1u << 0;
inline constexpr std::uint32_t kCapabilityDnsClient = 1u << 1;
inline constexpr std::uint32_t kCapabilityDhcpClient = 1u << 2;
inline constexpr std::uint32_t kCapabilityConfigurationSettable = 1u << 4;
inline constexpr std::uint32_t kCapabilityChangeNeedsReset = 1u << 6;
// Configuration Control: the low four bits are the method.
inline constexpr std::uint32_t kConfigurationMethodMask = 0x0F;
enum ConfigurationMethod : std::uint32_t { kMethodStatic = 0, kMethodBootp = 1, kMethodDhcp = 2 };
// Status: the low four bits say where the interface configuration came from.
inline constexpr std::uint32_t kStatusConfigurationMask = 0x0F;
inline constexpr std::uint32_t kStatusConfigurationPending = 1u << 5;

// Ethernet Link instance attributes.
enum EthernetLinkAttribute : std::uint16_t {
  kLinkInterfaceSpeed = 1,
  kLinkInterfaceFlags = 2,
  kLinkInterfaceCounters = 4,
  kLinkMediaCounters = 5,
};
inline constexpr std::uint32_t kLinkFlagLinkActive = 1u << 0;
inline constexpr std::uint32_t kLinkFlagFullDuplex = 1u << 1;

// Connection Manager instance attributes 1..8: the counters, one UINT each.
inline constexpr std::uint16_t kConnectionManagerCounterCount = 8;

// Identity status word bits.
inline constexpr std::uint16_t kIdentityOwned = 1u << 0;
inline constexpr std::uint16_t kIdentityConfigured = 1u << 2;
inline constexpr std::uint16_t kIdentityExtendedStatusMask = 0x00F0;
inline constexpr std::uint16_t kIdentityMinorRecoverableFault = 1u << 8;
inline constexpr std::uint16_t kIdentityMinorUnrecoverableFault = 1u << 9;
inline constexpr std::uint16_t kIdentityMajorRecoverableFault = 1u << 10;
inline constexpr std::uint16_t kIdentityMajorUnrecoverableFault = 1u << 11;

// Upload Transfer packet types.
enum TransferPacketType : std::uint8_t {
  kTransferFirst = 0,
  kTransferMiddle = 1,
  kTransferLast = 2,
  kTransferAbort = 3,
  kTransferFirstAndLast = 4,
};

}  // namespace quillmar::cip
