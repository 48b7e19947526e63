// CIP services of the simulated device: attribute access, Identity, Unconnected Send with tags.
#include "tools/simulator/device_model.h"

#include <algorithm>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/codes/tag_object_codes.h"
#include "eip/library/wire/multiple_service_packet.h"
#include "tools/simulator/router_answer.h"
#include "tools/simulator/structure_members.h"
#include "tools/simulator/tag_services.h"

namespace quillmar::simulator {

// The answers below are made of CIP codes; their names read better unqualified.
using namespace cip;

namespace {

// Additional status words that explain a general error or a connection failure.
constexpr std::uint16_t kExtendedPortNotAvailable = 0x0311;
constexpr std::uint16_t kExtendedLinkAddressNotValid = 0x0312;

struct LogicalPath {
  std::optional<std::uint16_t> classId;
  std::optional<std::uint16_t> instanceId;
  std::optional<std::uint16_t> attributeId;
};

// Logical segments in their 8-bit (0x20 cc) and 16-bit (0x21 00 lo hi) forms.
std::optional<LogicalPath> parseLogicalPath(std::span<const std::uint8_t> bytes) {
  ByteReader reader(bytes);
  LogicalPath path;
  while (reader.ok() && !reader.atEnd()) {
    const std::uint8_t segment = reader.u8();
    std::uint16_t value = 0;
    if (segment & kLogical16BitFormat) {
      reader.u8();
      value = reader.u16le();
    } else {
      value = reader.u8();
    }
    switch (segment & ~kLogical16BitFormat) {
      case kLogicalClass8:
        path.classId = value;
        break;
      case kLogicalInstance8:
        path.instanceId = value;
        break;
      case kLogicalAttribute8:
        path.attributeId = value;
        break;
      default:
        return std::nullopt;
    }
  }
  if (!reader.ok()) return std::nullopt;
  return path;
}

}  // namespace

DeviceModel::DeviceModel(const SimulatorConfig& config)
    : controller_(config.controller), identity_(config.identity) {
  if (config.commissioning) commissioning_.emplace(*config.commissioning);
  for (const AttributeDefinition& attribute : config.attributes) setAttribute(attribute);
  for (const TagDefinition& tag : config.tags) setTag(tag);
  const TagDirectoryConfig& directory = config.directory;
  if (!config.tags.empty() || !directory.structures.empty() || !directory.structuredTags.empty() ||
      !directory.controllerName.empty())
    symbols_.emplace(directory, config.tags);
  if (symbols_) {
    // A structured tag holds its elements' bytes (zero until written) in the tag table, and its
    // members are reached through their structure's layout.
    std::map<std::string, std::string> tagStructures;
    for (const StructuredTagDeclaration& declared : directory.structuredTags) {
      const auto layout = symbols_->structures().find(declared.structureName);
      if (layout == symbols_->structures().end()) continue;
      tagStructures[declared.name] = declared.structureName;
      std::vector<std::uint8_t> element = declared.elementBytes;
      element.resize(layout->second.size, 0);
      std::vector<std::uint8_t> values;
      for (std::uint16_t k = 0; k < declared.elementCount; ++k)
        values.insert(values.end(), element.begin(), element.end());
      setTag(TagDefinition{.name = declared.name,
                           .elementCount = declared.elementCount,
                           .values = std::move(values),
                           .structureHandle = layout->second.handle,
                           .structureSize = layout->second.size});
    }
    members_.emplace(symbols_->structures(), std::move(tagStructures));
  }
}

std::optional<eip::MessageRouterResponse> DeviceModel::handleDirectoryRequest(
    const eip::MessageRouterRequest& request) {
  if (!symbols_) return std::nullopt;
  auto reply = symbols_->handle(request);
  // The tag list is the controller's tags: served on connections only where tags are.
  if (reply && controller_.connectedTagsOnly && !servingConnected_ && request.service != kGetAttributeAll)
    return answer(request.service, kServiceNotSupported);
  return reply;
}

DeviceIdentity DeviceModel::identity() const {
  std::lock_guard lock(mutex_);
  return identity_;
}

void DeviceModel::setIdentity(const DeviceIdentity& identity) {
  std::lock_guard lock(mutex_);
  identity_ = identity;
}

void DeviceModel::setAttribute(const AttributeDefinition& attribute) {
  std::lock_guard lock(mutex_);
  attributes_[{attribute.classId, attribute.instanceId, attribute.attributeId}] = attribute;
}

std::optional<std::vector<std::uint8_t>> DeviceModel::attribute(std::uint16_t classId,
                                                                std::uint16_t instanceId,
                                                                std::uint16_t attributeId) const {
  std::lock_guard lock(mutex_);
  if (classId == kIdentityClass && instanceId == 1 && attributeId >= 1 && attributeId <= 7) {
    return identityAttribute(attributeId);
  }
  auto found = attributes_.find({classId, instanceId, attributeId});
  if (found == attributes_.end()) return std::nullopt;
  return found->second.value;
}

void DeviceModel::setTag(const TagDefinition& tag) {
  std::lock_guard lock(mutex_);
  TagDefinition stored = tag;
  stored.values.resize(stored.elementCount * tagElementSize(stored), 0);
  tags_[tag.name] = std::move(stored);
}

std::optional<TagDefinition> DeviceModel::tag(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto found = tags_.find(name);
  if (found == tags_.end()) return std::nullopt;
  return found->second;
}

eip::MessageRouterResponse DeviceModel::handle(const eip::MessageRouterRequest& request,
                                               bool takesMultipleService, bool connected,
                                               std::size_t messageSize) {
  std::lock_guard lock(mutex_);
  servingConnected_ = connected;
  takesMultipleService_ = takesMultipleService;
  messageSize_ = messageSize;
  if (request.service == kMultipleServicePacket) return handleMultipleServicePacket(request);
  return handleOne(request);
}

eip::MessageRouterResponse DeviceModel::handleOne(const eip::MessageRouterRequest& request) {
  // A symbol first: Read Tag Fragmented shares its code (0x52) with Unconnected Send, and on a
  // connection it comes without one around it.
  // The tag directory before: a program's list starts with the symbol "Program:NAME" too.
  if (auto reply = handleDirectoryRequest(request)) return *reply;
  if (isTagRequest(request)) return handleTagRequest(request);
  if (request.service == kUnconnectedSend) return handleUnconnectedSend(request);
  return handleObjectRequest(request);
}

eip::MessageRouterResponse DeviceModel::handleMultipleServicePacket(
    const eip::MessageRouterRequest& request) {
  // Sent directly or routed to the Message Router by Unconnected Send: refused alike.
  if (!takesMultipleService_) return answer(request.service, kServiceNotSupported);
  const auto path = parseLogicalPath(request.path);
  if (!path || path->classId != kMessageRouterClass || path->instanceId != 1 || path->attributeId) {
    return answer(request.service, kPathDestinationUnknown);
  }
  const auto services = eip::decodeMultipleServiceData(request.data);
  if (!services || services->empty()) return answer(request.service, kNotEnoughData);
  // Each service is carried out in order, as if sent alone; a packet inside a packet is not.
  constexpr std::size_t kAnswerHeader = 4;
  std::size_t replySize = kAnswerHeader + 2 + 2 * services->size();
  std::vector<std::vector<std::uint8_t>> replies;
  bool anyFailed = false;
  for (const auto& bytes : *services) {
    const auto inner = eip::MessageRouterRequest::decode(bytes);
    eip::MessageRouterResponse reply;
    if (!inner) {
      reply = answer(bytes.empty() ? 0 : bytes[0], kNotEnoughData);
    } else if (inner->service == kMultipleServicePacket) {
      reply = answer(inner->service, kServiceNotSupported);
    } else {
      reply = handleOne(*inner);
    }
    auto encoded = reply.encode().value_or(std::vector<std::uint8_t>{});
    if (replySize + encoded.size() > messageSize_) {
      reply = answer(static_cast<std::uint8_t>(reply.replyService & ~kReplyFlag), kReplyDataTooLarge);
      encoded = reply.encode().value_or(std::vector<std::uint8_t>{});
    }
    anyFailed = anyFailed || reply.generalStatus != kSuccess;
    replySize += encoded.size();
    replies.push_back(std::move(encoded));
  }
  auto data = eip::encodeMultipleServiceData(replies);
  if (!data) return answer(request.service, kReplyDataTooLarge);
  return answer(request.service, anyFailed ? kEmbeddedServiceError : kSuccess, std::move(*data));
}

std::vector<std::uint8_t> DeviceModel::identityAttribute(std::uint16_t attributeId) const {
  ByteWriter writer;
  switch (attributeId) {
    case 1:
      writer.u16le(identity_.vendorId);
      break;
    case 2:
      writer.u16le(identity_.deviceType);
      break;
    case 3:
      writer.u16le(identity_.productCode);
      break;
    case 4:
      writer.u8(identity_.revisionMajor);
      writer.u8(identity_.revisionMinor);
      break;
    case 5:
      writer.u16le(identity_.status);
      break;
    case 6:
      writer.u32le(identity_.serialNumber);
      break;
    case 7:
      writer.u8(static_cast<std::uint8_t>(identity_.productName.size()));
      writer.text(std::string_view(identity_.productName).substr(0, 255));
      break;
    default:
      break;
  }
  return writer.take();
}

bool DeviceModel::objectExists(std::uint16_t classId, std::uint16_t instanceId) const {
  if (classId == kIdentityClass && instanceId == 1) return true;
  auto first = attributes_.lower_bound({classId, instanceId, 0});
  return first != attributes_.end() && std::get<0>(first->first) == classId &&
         std::get<1>(first->first) == instanceId;
}

eip::MessageRouterResponse DeviceModel::handleObjectRequest(const eip::MessageRouterRequest& request) {
  const auto path = parseLogicalPath(request.path);
  if (!path || !path->classId) return answer(request.service, kPathSegmentError);
  const std::uint16_t classId = *path->classId;
  const std::uint16_t instanceId = path->instanceId.value_or(0);
  if (commissioning_) {
    if (auto reply =
            commissioning_->handle(request.service, classId, instanceId, path->attributeId, request.data)) {
      return *reply;
    }
  }
  if (!objectExists(classId, instanceId)) return answer(request.service, kPathDestinationUnknown);
  const bool identity = classId == kIdentityClass;

  if (request.service == kGetAttributeAll) {
    std::vector<std::uint8_t> all;
    if (identity) {
      for (std::uint16_t id = 1; id <= 7; ++id) {
        auto bytes = identityAttribute(id);
        all.insert(all.end(), bytes.begin(), bytes.end());
      }
    } else {
      for (auto it = attributes_.lower_bound({classId, instanceId, 0});
           it != attributes_.end() && std::get<0>(it->first) == classId &&
           std::get<1>(it->first) == instanceId;
           ++it) {
        all.insert(all.end(), it->second.value.begin(), it->second.value.end());
      }
    }
    return answer(request.service, kSuccess, std::move(all));
  }
  if (request.service != kGetAttributeSingle && request.service != kSetAttributeSingle) {
    return answer(request.service, kServiceNotSupported);
  }
  const std::uint16_t attributeId = path->attributeId.value_or(0);
  if (identity) {
    if (attributeId < 1 || attributeId > 7) return answer(request.service, kAttributeNotSupported);
    if (request.service == kSetAttributeSingle) return answer(request.service, kAttributeNotSettable);
    return answer(request.service, kSuccess, identityAttribute(attributeId));
  }
  auto found = attributes_.find({classId, instanceId, attributeId});
  if (found == attributes_.end()) return answer(request.service, kAttributeNotSupported);
  AttributeDefinition& stored = found->second;
  if (request.service == kGetAttributeSingle) return answer(request.service, kSuccess, stored.value);
  if (!stored.settable) return answer(request.service, kAttributeNotSettable);
  if (request.data.size() < stored.value.size()) return answer(request.service, kNotEnoughData);
  if (request.data.size() > stored.value.size()) return answer(request.service, kTooMuchData);
  stored.value = request.data;
  return answer(request.service, kSuccess);
}

eip::MessageRouterResponse DeviceModel::handleUnconnectedSend(const eip::MessageRouterRequest& request) {
  const auto path = parseLogicalPath(request.path);
  if (!path || path->classId != kConnectionManagerClass || path->instanceId != 1) {
    return answer(request.service, kPathDestinationUnknown);
  }
  ByteReader reader(request.data);
  reader.u8();  // priority and tick time
  reader.u8();  // time-out ticks
  const std::uint16_t size = reader.u16le();
  auto embedded = reader.bytes(size);
  if (size % 2 != 0) reader.u8();
  const std::uint8_t routeWords = reader.u8();
  reader.u8();  // reserved
  auto route = reader.bytes(routeWords * 2u);
  if (!reader.ok()) return answer(request.service, kNotEnoughData);
  // A controller without a backplane knows no Unconnected Send.
  if (controller_.route.none()) return answer(request.service, kServiceNotSupported);
  if (const auto refusal = routeRefusal(route))
    return answer(request.service, kConnectionFailure, {}, {*refusal});
  auto inner = eip::MessageRouterRequest::decode(embedded);
  if (!inner) return answer(request.service, kNotEnoughData);
  if (auto reply = handleDirectoryRequest(*inner)) return *reply;
  // A packet of tag requests routed as one: carried out at the target's Message Router.
  if (inner->service == kMultipleServicePacket) return handleMultipleServicePacket(*inner);
  if (isTagRequest(*inner)) return handleTagRequest(*inner);
  return handleObjectRequest(*inner);
}

std::optional<std::uint16_t> DeviceModel::routeRefusal(std::span<const std::uint8_t> route) const {
  const auto expected = controller_.route.encode().value_or(std::vector<std::uint8_t>{});
  if (std::equal(route.begin(), route.end(), expected.begin(), expected.end())) return std::nullopt;
  // The first hop names the port: another port than ours is not there; our port with another
  // link address (a wrong slot, a missing module) leads nowhere.
  if (route.empty() || expected.empty() || (route[0] & 0x0F) != (expected[0] & 0x0F))
    return kExtendedPortNotAvailable;
  return kExtendedLinkAddressNotValid;
}

eip::MessageRouterResponse DeviceModel::handleTagRequest(const eip::MessageRouterRequest& request) {
  // As controllers that serve tags only on a connection answer an unconnected one.
  if (controller_.connectedTagsOnly && !servingConnected_)
    return answer(request.service, kServiceNotSupported);
  // The answer's data may fill the message the request came in, as a reply on an unconnected
  // message leaves kMaxPacketReply - kMaxReplyData bytes for its headers.
  const std::size_t headers = kMaxPacketReply - kMaxReplyData;
  const std::size_t room = messageSize_ > headers ? messageSize_ - headers : 0;
  if (members_) {
    const auto address = parseTagPath(request.path);
    if (address && !tags_.contains(address->name)) {
      if (auto place = members_->find(tags_, *address))
        return members_->serve(tags_, std::move(*place), request, room);
    }
  }
  return serveTagRequest(tags_, request, room);
}

}  // namespace quillmar::simulator
