// Opening, closing, timing out and serving the simulated controller's class 3 connections.
#include "tools/simulator/connection_service.h"

#include <algorithm>

#include "eip/library/codes/cip_codes.h"
#include "eip/library/wire/connected_message.h"
#include "tools/simulator/router_answer.h"

namespace quillmar::simulator {

using namespace cip;

namespace {

constexpr std::uint16_t kDuplicateConnection = 0x0100;
constexpr std::uint16_t kConnectionSize = 0x0109;
constexpr std::uint16_t kNoMoreConnections = 0x0113;
constexpr std::uint16_t kConnectionNotFound = 0x0107;
constexpr std::uint16_t kInvalidSegment = 0x0315;

// What a class 3 connection reaches: the Message Router, instance 1.
const std::vector<std::uint8_t> kMessageRouterPath{kLogicalClass8, 0x02, kLogicalInstance8, 0x01};

eip::MessageRouterResponse refusal(std::uint8_t service, const eip::ConnectionTriad& triad,
                                   std::vector<std::uint16_t> additional) {
  return answer(service, kConnectionFailure, eip::ConnectionRefusalData{.triad = triad}.encode(),
                std::move(additional));
}

bool toConnectionManager(const eip::MessageRouterRequest& request) {
  const std::vector<std::uint8_t> connectionManager{kLogicalClass8, kConnectionManagerClass,
                                                    kLogicalInstance8, 0x01};
  return request.path == connectionManager;
}

bool sameTriad(const eip::ConnectionTriad& a, const eip::ConnectionTriad& b) {
  return a.connectionSerial == b.connectionSerial && a.originatorVendorId == b.originatorVendorId &&
         a.originatorSerial == b.originatorSerial;
}

// RPI times 4 << multiplier, as the originator asked.
std::chrono::microseconds requestedTimeout(const eip::ForwardOpenRequest& request) {
  const unsigned multiplier = 4u << std::min<unsigned>(request.timeoutMultiplier, 7);
  return std::chrono::microseconds(static_cast<std::uint64_t>(request.rpiMicroseconds) * multiplier);
}

}  // namespace

std::optional<eip::MessageRouterResponse> ConnectionService::answerConnectionRequest(
    const eip::MessageRouterRequest& request, int owner, Clock::time_point now) {
  const bool open = request.service == eip::kForwardOpenService;
  const bool large = request.service == eip::kLargeForwardOpenService;
  const bool close = request.service == eip::kForwardCloseService;
  if ((!open && !large && !close) || !toConnectionManager(request)) return std::nullopt;
  if (close) return forwardClose(request);
  if (large && model_.controller().refuseLargeForwardOpen)
    return answer(request.service, kServiceNotSupported);
  return forwardOpen(request, large, owner, now);
}

std::optional<std::uint16_t> ConnectionService::pathRefusal(
    const std::vector<std::uint8_t>& connectionPath) const {
  const auto route = model_.controller().route.encode().value_or(std::vector<std::uint8_t>{});
  const std::size_t routeBytes = connectionPath.size() >= kMessageRouterPath.size()
                                     ? connectionPath.size() - kMessageRouterPath.size()
                                     : 0;
  if (!std::equal(kMessageRouterPath.begin(), kMessageRouterPath.end(), connectionPath.begin() + routeBytes,
                  connectionPath.end()))
    return kInvalidSegment;
  const std::span<const std::uint8_t> given(connectionPath.data(), routeBytes);
  if (route.empty()) return given.empty() ? std::nullopt : std::optional<std::uint16_t>(0x0311);
  return model_.routeRefusal(given);
}

eip::MessageRouterResponse ConnectionService::forwardOpen(const eip::MessageRouterRequest& request,
                                                          bool large, int owner, Clock::time_point now) {
  const auto open = eip::ForwardOpenRequest::decode(request.data, large);
  if (!open) return answer(request.service, kInvalidParameter);
  if (const auto refused = pathRefusal(open->connectionPath))
    return refusal(request.service, open->triad, {*refused});
  const ControllerConfig& controller = model_.controller();
  const std::uint16_t largest =
      large ? controller.maxConnectionSize
            : std::min<std::uint16_t>(controller.maxConnectionSize, eip::kLargestStandardConnectionSize);
  if (open->connectionSize > largest)
    return refusal(request.service, open->triad, {kConnectionSize, largest});

  std::lock_guard lock(mutex_);
  for (const Connection& connection : connections_) {
    if (sameTriad(connection.triad, open->triad))
      return refusal(request.service, open->triad, {kDuplicateConnection});
  }
  if (connections_.size() >= controller.maxConnections)
    return refusal(request.service, open->triad, {kNoMoreConnections});
  Connection connection;
  connection.triad = open->triad;
  connection.originatorToTargetId = nextConnectionId_++;
  connection.targetToOriginatorId = open->targetToOriginatorId;
  connection.connectionPath = open->connectionPath;
  connection.owner = owner;
  connection.size = open->connectionSize;
  connection.timeout =
      controller.connectionTimeoutMilliseconds != 0
          ? Clock::duration(std::chrono::milliseconds(controller.connectionTimeoutMilliseconds))
          : Clock::duration(requestedTimeout(*open));
  connection.lastMessage = now;
  connections_.push_back(connection);

  eip::ForwardOpenReply opened{.originatorToTargetId = connection.originatorToTargetId,
                               .targetToOriginatorId = connection.targetToOriginatorId,
                               .triad = open->triad,
                               .originatorToTargetApiMicroseconds = open->rpiMicroseconds,
                               .targetToOriginatorApiMicroseconds = open->rpiMicroseconds};
  return answer(request.service, kSuccess, opened.encode());
}

eip::MessageRouterResponse ConnectionService::forwardClose(const eip::MessageRouterRequest& request) {
  const auto close = eip::ForwardCloseRequest::decode(request.data);
  if (!close) return answer(request.service, kInvalidParameter);
  std::lock_guard lock(mutex_);
  const auto found =
      std::find_if(connections_.begin(), connections_.end(),
                   [&](const Connection& connection) { return sameTriad(connection.triad, close->triad); });
  if (found == connections_.end()) return refusal(request.service, close->triad, {kConnectionNotFound});
  connections_.erase(found);
  // The reply echoes the triad, then an empty application reply.
  std::vector<std::uint8_t> data = eip::ConnectionRefusalData{.triad = close->triad}.encode();
  return answer(request.service, kSuccess, std::move(data));
}

std::optional<std::vector<eip::CommonPacketFormat>> ConnectionService::answerConnected(
    const eip::CommonPacketFormat& items, int owner, bool takesMultipleService, Clock::time_point now) {
  const auto message = eip::ConnectedMessage::fromItems(items);
  if (!message) return std::nullopt;
  const auto request = eip::MessageRouterRequest::decode(message->body);
  std::uint32_t answerId = 0;
  std::size_t messageSize = DeviceModel::kMaxPacketReply;
  std::optional<eip::CommonPacketFormat> stale;
  {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(connections_.begin(), connections_.end(), [&](const Connection& connection) {
      return connection.originatorToTargetId == message->connectionId && connection.owner == owner;
    });
    if (found == connections_.end() || now - found->lastMessage >= found->timeout) return std::nullopt;
    found->lastMessage = now;
    answerId = found->targetToOriginatorId;
    // The answer's body shares the connection size with the 2-byte sequence count.
    messageSize = found->size > 2 ? found->size - 2u : 0u;
    if (model_.controller().staleConnectedAnswers) stale = found->lastAnswer;
  }
  eip::MessageRouterResponse response =
      request ? model_.handle(*request, takesMultipleService, true, messageSize) : answer(0, kNotEnoughData);
  eip::ConnectedMessage answer{.connectionId = answerId,
                               .sequenceCount = message->sequenceCount,
                               .body = response.encode().value_or(std::vector<std::uint8_t>{})};
  std::vector<eip::CommonPacketFormat> answers;
  if (stale) answers.push_back(*stale);
  answers.push_back(answer.items());
  std::lock_guard lock(mutex_);
  for (Connection& connection : connections_) {
    if (connection.originatorToTargetId == message->connectionId) connection.lastAnswer = answers.back();
  }
  return answers;
}

void ConnectionService::dropOwner(int owner) {
  std::lock_guard lock(mutex_);
  std::erase_if(connections_, [&](const Connection& connection) { return connection.owner == owner; });
}

std::vector<int> ConnectionService::expire(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  std::vector<int> owners;
  std::erase_if(connections_, [&](const Connection& connection) {
    const bool expired = now - connection.lastMessage >= connection.timeout;
    if (expired) owners.push_back(connection.owner);
    return expired;
  });
  return owners;
}

std::size_t ConnectionService::openConnections() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

}  // namespace quillmar::simulator
