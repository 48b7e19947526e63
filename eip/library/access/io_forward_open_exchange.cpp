// Forward Open for transport class 1 with its socket address items, and the Forward Close that ends it.
#include "eip/library/access/io_forward_open_exchange.h"

#include <atomic>

#include "eip/library/access/eip_error.h"
#include "eip/library/access/message_router.h"
#include "eip/library/access/session.h"
#include "eip/library/wire/forward_open.h"
#include "eip/library/wire/io_connection_path.h"
#include "eip/library/wire/io_packet.h"
#include "eip/library/wire/message_router_request.h"
#include "eip/library/wire/message_router_response.h"
#include "eip/library/wire/socket_address_item.h"
#include "endpoint/ipv4_endpoint.h"

namespace quillmar::eip {

namespace {

// The 16-bit form of the network connection parameters carries sizes up to this.
constexpr std::uint16_t kLargestSmallSize = 511;
constexpr std::uint16_t kSequenceCountBytes = 2;
constexpr std::uint16_t kRunIdleHeaderBytes = 4;

// Connection serial numbers and our T->O connection ids are unique within the process.
std::atomic<std::uint32_t> nextNumber{0};

std::uint32_t uniqueNumber() {
  static const std::uint32_t base =
      static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7FFF0000u);
  return base + ++nextNumber;
}

std::vector<std::uint8_t> managerPath() {
  return {cip::kLogicalClass8, cip::kConnectionManagerClass, cip::kLogicalInstance8, 0x01};
}

// Sends one Connection Manager request, with extra items after the data item, and returns
// the answer and the answer's items.
std::pair<MessageRouterResponse, CommonPacketFormat> exchange(Session& session, std::uint8_t service,
                                                              const std::vector<std::uint8_t>& data,
                                                              std::vector<CpfItem> extra) {
  MessageRouterRequest request{.service = service, .path = managerPath(), .data = data};
  auto encoded = request.encode();
  if (!encoded) throw EipError("request too long", FailureKind::kBadArguments);
  CommonPacketFormat items;
  items.items.push_back({static_cast<std::uint16_t>(CpfItemType::kNullAddress), {}});
  items.items.push_back({static_cast<std::uint16_t>(CpfItemType::kUnconnectedData), *encoded});
  for (auto& item : extra) items.items.push_back(std::move(item));
  CommonPacketFormat answer = session.sendRRData(items);
  const CpfItem* answerData = answer.find(CpfItemType::kUnconnectedData);
  if (!answerData) throw EipError("answer without unconnected data item", FailureKind::kMalformedAnswer);
  auto response = MessageRouterResponse::decode(answerData->data);
  if (!response || response->replyService != (service | cip::kReplyFlag)) {
    throw EipError("answer does not answer the Forward Open", FailureKind::kMalformedAnswer);
  }
  return {*response, std::move(answer)};
}

}  // namespace

std::optional<IoOpenResult> IoForwardOpenExchange::open(const char* address, int port,
                                                        std::uint64_t timeoutMilliseconds,
                                                        const EtherNetIP_IoParameters& parameters,
                                                        std::uint32_t localAddress, std::uint16_t localPort,
                                                        Refusal& refusal) {
  const bool owner = parameters.connectionType == EtherNetIP_IoExclusiveOwner;
  IoConnectionPath path;
  if (parameters.configInstance != 0) path.configInstance = parameters.configInstance;
  path.o2tPoint = parameters.o2tInstance;
  path.t2oPoint = parameters.t2oInstance;
  if (parameters.configData && parameters.configDataLength > 0) {
    path.configData.assign(parameters.configData, parameters.configData + parameters.configDataLength);
  }
  auto packedPath = path.encode();
  if (!packedPath) throw EipError("configuration data too long", FailureKind::kBadArguments);

  IoForwardOpenRequest request;
  request.t2oConnectionId = uniqueNumber();
  request.connectionSerial = parameters.connectionSerial != 0 ? parameters.connectionSerial
                                                              : static_cast<std::uint16_t>(uniqueNumber());
  request.originatorVendorId = parameters.originatorVendorId;
  request.originatorSerial = parameters.originatorSerial;
  request.timeoutMultiplier = static_cast<std::uint8_t>(parameters.timeoutMultiplier & 0x07);
  request.o2tRpiMicroseconds = parameters.o2tRpiMicroseconds;
  request.t2oRpiMicroseconds = parameters.t2oRpiMicroseconds;
  const std::uint32_t o2tSize =
      owner ? parameters.o2tSize + kSequenceCountBytes + kRunIdleHeaderBytes : kSequenceCountBytes;
  const std::uint32_t t2oSize = parameters.t2oSize + kSequenceCountBytes;
  if (o2tSize > 0xFFFF || t2oSize > 0xFFFF)
    throw EipError("connection size too large", FailureKind::kBadArguments);
  request.o2tParameters = {.kind = ConnectionKind::kPointToPoint,
                           .size = static_cast<std::uint16_t>(o2tSize)};
  request.t2oParameters = {
      .kind = parameters.multicast ? ConnectionKind::kMulticast : ConnectionKind::kPointToPoint,
      .size = static_cast<std::uint16_t>(t2oSize)};
  request.large = o2tSize > kLargestSmallSize || t2oSize > kLargestSmallSize;
  request.connectionPath = *packedPath;
  auto data = request.encode();
  if (!data) throw EipError("Forward Open does not fit", FailureKind::kBadArguments);

  Session session(address, port, timeoutMilliseconds, EPathPacking::kLogical8, localAddress);
  // A point-to-point T->O on a port other than 2222 says where it wants the datagrams.
  std::vector<CpfItem> extra;
  if (!parameters.multicast && localPort != kIoUdpPort) {
    extra.push_back({static_cast<std::uint16_t>(CpfItemType::kSocketAddressInfoTToO),
                     SocketAddressItem{.port = localPort, .address = 0}.encode()});
  }
  auto [response, items] = exchange(session, request.large ? kLargeForwardOpenService : kForwardOpenService,
                                    *data, std::move(extra));
  if (response.generalStatus != 0) {
    refusal.generalStatus = response.generalStatus;
    refusal.extended = response.additionalStatus;
    return std::nullopt;
  }
  const auto reply = IoForwardOpenSuccess::decode(response.data);
  if (!reply || reply->connectionSerial != request.connectionSerial) {
    throw EipError("malformed Forward Open reply", FailureKind::kMalformedAnswer);
  }

  IoOpenResult result;
  result.interfaceAddress = localAddress != 0 ? localAddress : session.localAddress();
  IoConnectionSetup& setup = result.setup;
  setup.connectionType = parameters.connectionType;
  setup.targetAddress = *ParseIpv4(address);
  setup.o2tConnectionId = reply->o2tConnectionId;
  setup.t2oConnectionId = reply->t2oConnectionId;
  setup.o2tApiMicroseconds =
      reply->o2tApiMicroseconds != 0 ? reply->o2tApiMicroseconds : request.o2tRpiMicroseconds;
  setup.t2oApiMicroseconds =
      reply->t2oApiMicroseconds != 0 ? reply->t2oApiMicroseconds : request.t2oRpiMicroseconds;
  setup.timeoutFactor = request.timeoutFactor();
  setup.multicast = parameters.multicast != 0;
  setup.o2tDataSize = owner ? parameters.o2tSize : 0;
  setup.t2oAddress = result.interfaceAddress;
  setup.t2oPort = localPort;
  for (const CpfItem& item : items.items) {
    const auto socket = SocketAddressItem::decode(item.data);
    if (!socket) continue;
    if (item.typeId == static_cast<std::uint16_t>(CpfItemType::kSocketAddressInfoOToT)) {
      if (socket->port != 0) setup.targetPort = socket->port;
    } else if (item.typeId == static_cast<std::uint16_t>(CpfItemType::kSocketAddressInfoTToO) &&
               setup.multicast) {
      setup.t2oAddress = socket->address;
      setup.t2oPort = socket->port != 0 ? socket->port : kIoUdpPort;
    }
  }
  if (setup.multicast && (setup.t2oAddress >> 28) != 0xE) {
    throw EipError("multicast Forward Open reply without a group address", FailureKind::kMalformedAnswer);
  }

  result.ticket.address = address;
  result.ticket.port = port;
  result.ticket.localAddress = localAddress;
  result.ticket.request.connectionSerial = request.connectionSerial;
  result.ticket.request.originatorVendorId = request.originatorVendorId;
  result.ticket.request.originatorSerial = request.originatorSerial;
  result.ticket.request.connectionPath = *packedPath;
  return result;
}

bool IoForwardOpenExchange::close(const IoCloseTicket& ticket, std::uint64_t timeoutMilliseconds) noexcept {
  try {
    const auto data = ticket.request.encode();
    if (!data) return false;
    Session session(ticket.address.c_str(), ticket.port, timeoutMilliseconds, EPathPacking::kLogical8,
                    ticket.localAddress);
    auto [response, items] = exchange(session, kForwardCloseService, *data, {});
    return response.generalStatus == 0;
  } catch (...) {
    return false;
  }
}

}  // namespace quillmar::eip
