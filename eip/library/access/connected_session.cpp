// Opening, using and closing one class 3 connection.
#include "eip/library/access/connected_session.h"

#include "eip/library/access/eip_error.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/wire/common_packet_format.h"
#include "eip/library/wire/connected_message.h"
#include "eip/library/wire/message_router_request.h"

namespace quillmar::eip {

namespace {

constexpr std::uint16_t kDuplicateConnection = 0x0100;
constexpr std::uint16_t kConnectionSize = 0x0109;
constexpr std::uint16_t kNoMoreConnections = 0x0113;

// Forward Open and Forward Close go to the Connection Manager of the adapter we talk to.
const std::vector<std::uint8_t> kConnectionManager{cip::kLogicalClass8, cip::kConnectionManagerClass,
                                                   cip::kLogicalInstance8, 0x01};

MessageRouterResponse connectionManagerRequest(Session& session, std::uint8_t service,
                                               std::vector<std::uint8_t> data) {
  MessageRouterRequest request{.service = service, .path = kConnectionManager, .data = std::move(data)};
  CommonPacketFormat items;
  items.items.push_back({static_cast<std::uint16_t>(CpfItemType::kNullAddress), {}});
  items.items.push_back({static_cast<std::uint16_t>(CpfItemType::kUnconnectedData), *request.encode()});
  const CommonPacketFormat answer = session.sendRRData(items);
  const CpfItem* item = answer.find(CpfItemType::kUnconnectedData);
  auto response = item != nullptr ? MessageRouterResponse::decode(item->data) : std::nullopt;
  if (!response)
    throw EipError("answer to the Connection Manager has no readable response",
                   FailureKind::kMalformedAnswer);
  return *response;
}

bool refusedWith(const MessageRouterResponse& response, std::uint16_t extended) {
  return response.generalStatus == cip::kConnectionFailure && !response.additionalStatus.empty() &&
         response.additionalStatus[0] == extended;
}

// The size an 0x0109 refusal names in its second status word, when it names one.
std::optional<std::uint16_t> acceptedSize(const MessageRouterResponse& response) {
  if (!refusedWith(response, kConnectionSize) || response.additionalStatus.size() < 2) return std::nullopt;
  const std::uint16_t size = response.additionalStatus[1];
  return size >= 2 ? std::optional(size) : std::nullopt;
}

}  // namespace

ConnectedSession::Opening ConnectedSession::open(const char* address, int port,
                                                 std::uint64_t timeoutMilliseconds,
                                                 std::vector<std::uint8_t> connectionPath,
                                                 const ConnectionIdentity& identity) {
  auto session = std::make_unique<Session>(address, port, timeoutMilliseconds, EPathPacking::kLogical8);
  std::unique_ptr<ConnectedSession> connection(
      new ConnectedSession(std::move(session), std::move(connectionPath), identity));

  auto refusal = connection->forwardOpen(true, kLargeConnectionSize);
  if (refusal) {
    const auto named = acceptedSize(*refusal);
    if (named && *named != kLargeConnectionSize) {
      refusal = connection->forwardOpen(*named > kLargestStandardConnectionSize, *named);
    } else if (!refusedWith(*refusal, kDuplicateConnection) && !refusedWith(*refusal, kNoMoreConnections)) {
      refusal = connection->forwardOpen(false, kStandardConnectionSize);
      const auto smaller = refusal ? acceptedSize(*refusal) : std::nullopt;
      if (smaller && *smaller <= kLargestStandardConnectionSize && *smaller != kStandardConnectionSize)
        refusal = connection->forwardOpen(false, *smaller);
    }
  }
  if (refusal) return Opening{nullptr, std::move(refusal)};
  return Opening{std::move(connection), std::nullopt};
}

std::optional<MessageRouterResponse> ConnectedSession::forwardOpen(bool large, std::uint16_t size) {
  ForwardOpenRequest request{.large = large,
                             .targetToOriginatorId = identity_.targetToOriginatorId,
                             .triad = identity_.triad,
                             .timeoutMultiplier = kClass3TimeoutMultiplier,
                             .rpiMicroseconds = kClass3RpiMicroseconds,
                             .connectionSize = size,
                             .connectionPath = connectionPath_};
  auto data = request.encode();
  if (!data) throw EipError("connection path too long for a Forward Open", FailureKind::kBadArguments);
  MessageRouterResponse response = connectionManagerRequest(
      *session_, large ? kLargeForwardOpenService : kForwardOpenService, std::move(*data));
  if (response.generalStatus != cip::kSuccess) return response;
  const auto reply = ForwardOpenReply::decode(response.data);
  if (!reply) throw EipError("malformed Forward Open reply", FailureKind::kMalformedAnswer);
  originatorToTargetId_ = reply->originatorToTargetId;
  connectionSize_ = size;
  large_ = large;
  lastUsed_ = Clock::now();
  return std::nullopt;
}

ConnectedSession::~ConnectedSession() {
  close();
}

MessageRouterResponse ConnectedSession::send(std::span<const std::uint8_t> request,
                                             std::uint64_t timeoutMilliseconds) {
  if (!session_) throw EipError("connection closed", FailureKind::kConnectionClosed);
  // The count travels in both directions, so it also tells a late answer from the right one.
  const std::uint16_t sequence = ++sequenceCount_;
  ConnectedMessage message{.connectionId = originatorToTargetId_, .sequenceCount = sequence, .body = {}};
  message.body.assign(request.begin(), request.end());
  session_->setTimeoutMilliseconds(timeoutMilliseconds);
  lastUsed_ = Clock::now();
  const std::uint32_t ours = identity_.targetToOriginatorId;
  const CommonPacketFormat answer =
      session_->sendUnitData(message.items(), [&](const CommonPacketFormat& items) {
        const auto reply = ConnectedMessage::fromItems(items);
        return reply && reply->connectionId == ours && reply->sequenceCount == sequence;
      });
  const auto reply = ConnectedMessage::fromItems(answer);
  auto response = reply ? MessageRouterResponse::decode(reply->body) : std::nullopt;
  if (!response) throw EipError("connected answer has no readable response", FailureKind::kMalformedAnswer);
  return *response;
}

void ConnectedSession::close() noexcept {
  if (!session_) return;
  try {
    if (session_->usable()) {
      ForwardCloseRequest request{.triad = identity_.triad, .connectionPath = connectionPath_};
      if (auto data = request.encode())
        connectionManagerRequest(*session_, kForwardCloseService, std::move(*data));
    }
  } catch (...) {
    // A target that went away has dropped the connection with its session.
  }
  session_.reset();
}

}  // namespace quillmar::eip
