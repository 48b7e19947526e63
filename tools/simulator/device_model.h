// The simulated device's objects: Identity, attributes and tags, and the CIP services on them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "eip/library/wire/message_router_request.h"
#include "eip/library/wire/message_router_response.h"
#include "tools/simulator/commissioning_objects.h"
#include "tools/simulator/simulator_config.h"
#include "tools/simulator/structure_members.h"
#include "tools/simulator/symbol_objects.h"

namespace quillmar::simulator {

// Thread-safe: the connection threads answer requests while the owner changes values.
class DeviceModel {
 public:
  explicit DeviceModel(const SimulatorConfig& config);

  // A Multiple Service Packet to the Message Router (sent directly, or routed to it as the
  // request of an Unconnected Send) is carried out service by service when
  // takesMultipleService, and answered "Service not supported" otherwise.
  // `connected`: the request came on a class 3 connection (tags are served there also in
  // the connected-only mode). `messageSize`: the most bytes of the answer, the unconnected
  // message size or, on a connection, its size less the sequence count.
  eip::MessageRouterResponse handle(const eip::MessageRouterRequest& request,
                                    bool takesMultipleService = true, bool connected = false,
                                    std::size_t messageSize = kMaxPacketReply);

  // The extended status (0x0311 port not available, 0x0312 link address not valid) of a
  // route that does not lead to our CPU; nullopt for the right one.
  std::optional<std::uint16_t> routeRefusal(std::span<const std::uint8_t> route) const;
  const ControllerConfig& controller() const { return controller_; }

  DeviceIdentity identity() const;
  void setIdentity(const DeviceIdentity& identity);
  void setAttribute(const AttributeDefinition& attribute);
  std::optional<std::vector<std::uint8_t>> attribute(std::uint16_t classId, std::uint16_t instanceId,
                                                     std::uint16_t attributeId) const;
  void setTag(const TagDefinition& tag);
  std::optional<TagDefinition> tag(const std::string& name) const;

  // Largest data a single answer carries; a longer tag read answers partial transfer.
  static constexpr std::size_t kMaxReplyData = 480;
  // Largest Message Router answer to a Multiple Service Packet: the unconnected message size.
  // An embedded answer that would pass it is replaced by "Reply data too large".
  static constexpr std::size_t kMaxPacketReply = 504;

 private:
  using AttributeKey = std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>;

  eip::MessageRouterResponse handleOne(const eip::MessageRouterRequest& request);
  eip::MessageRouterResponse handleMultipleServicePacket(const eip::MessageRouterRequest& request);
  eip::MessageRouterResponse handleObjectRequest(const eip::MessageRouterRequest& request);
  eip::MessageRouterResponse handleUnconnectedSend(const eip::MessageRouterRequest& request);
  eip::MessageRouterResponse handleTagRequest(const eip::MessageRouterRequest& request);
  std::vector<std::uint8_t> identityAttribute(std::uint16_t attributeId) const;
  bool objectExists(std::uint16_t classId, std::uint16_t instanceId) const;

  const ControllerConfig controller_;
  bool servingConnected_ = false;  // the request being answered came on a connection
  bool takesMultipleService_ = true;           // of the request being answered
  std::size_t messageSize_ = kMaxPacketReply;  // the most bytes its answer may have
  mutable std::mutex mutex_;
  DeviceIdentity identity_;
  std::map<AttributeKey, AttributeDefinition> attributes_;
  std::map<std::string, TagDefinition> tags_;
  std::optional<CommissioningObjects> commissioning_;
  // The tag directory of a device with tags or structures: the Symbol and Template objects.
  std::optional<SymbolObjects> symbols_;
  // The members of the structured tags, read and written one by one.
  std::optional<StructureMembers> members_;
  std::optional<eip::MessageRouterResponse> handleDirectoryRequest(const eip::MessageRouterRequest& request);
};

}  // namespace quillmar::simulator
