// The simulated device's commissioning objects: TCP/IP Interface, Identity Reset, the File
// Object with an EDS file, Ethernet Link and Connection Manager counters.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "eip/library/wire/message_router_response.h"

namespace quillmar::simulator {

struct CommissioningConfig {
  // BOOTP client, DHCP client, configuration settable.
  std::uint32_t capability = 0x15;
  std::uint32_t control = 1;  // a device fresh from the factory asks by BOOTP
  // Attributes 3, 5 and 6 take Set Attribute Single; false answers 0x0E "Attribute not settable".
  bool settable = true;
  // A new configuration waits for a reset (capability bit 6, status bit 5 meanwhile).
  bool needsReset = false;
  std::uint32_t address = 0xC0A8010A;  // 192.168.1.10
  std::uint32_t mask = 0xFFFFFF00;
  std::uint32_t gateway = 0xC0A80101;
  std::uint32_t nameServer = 0;
  std::uint32_t nameServer2 = 0;
  std::string domain;
  std::string hostName;
  std::uint16_t inactivityTimeout = 120;
  std::set<std::uint8_t> resetTypes = {0, 1};
  // The File Object's EDS instance holds these bytes; none: the device has no File Object.
  std::optional<std::vector<std::uint8_t>> edsFile;
  std::uint32_t linkSpeed = 100;
  std::uint32_t linkFlags = 0x03;  // link active, full duplex
};

class CommissioningObjects {
 public:
  explicit CommissioningObjects(CommissioningConfig config);

  // The answer when the request is for one of these objects (or Reset to the Identity);
  // none for every other request, which the device model answers itself.
  std::optional<eip::MessageRouterResponse> handle(std::uint8_t service, std::uint16_t classId,
                                                   std::uint16_t instanceId,
                                                   std::optional<std::uint16_t> attributeId,
                                                   std::span<const std::uint8_t> data);
  // Resets since start, by type: what a test checks after a reset.
  const std::vector<std::uint8_t>& resets() const { return resets_; }

 private:
  eip::MessageRouterResponse tcpIp(std::uint8_t service, std::uint16_t attributeId,
                                   std::span<const std::uint8_t> data);
  eip::MessageRouterResponse setTcpIp(std::uint16_t attributeId, std::span<const std::uint8_t> data);
  eip::MessageRouterResponse reset(std::span<const std::uint8_t> data);
  eip::MessageRouterResponse file(std::uint8_t service, std::span<const std::uint8_t> data);
  eip::MessageRouterResponse counters(std::uint16_t classId, std::uint16_t attributeId);

  CommissioningConfig initial_;
  CommissioningConfig current_;
  bool pending_ = false;
  std::vector<std::uint8_t> resets_;
  std::uint8_t transferSize_ = 0;
  std::optional<std::uint8_t> nextTransfer_;
  std::uint32_t requests_ = 0;  // every request counted, so that counters grow between reads
};

}  // namespace quillmar::simulator
