// Encapsulation session: connect, RegisterSession, SendRRData exchanges, UnRegisterSession.
#include "eip/library/access/session.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "eip/library/access/eip_error.h"
#include "eip/library/access/packet_trace.h"
#include "eip/library/access/peer_close_habits.h"
#include "endpoint/ipv4_endpoint.h"

namespace quillmar::eip {

namespace {

// After UnRegisterSession an adapter closes the connection itself. Waiting briefly for that
// lets the adapter take the TIME_WAIT state instead of us, so thousands of requests in a row
// do not park thousands of our local ports; a device that does not close within this bound
// is closed from our side as usual, and at once from then on (PeerCloseHabits).
constexpr std::uint64_t kPeerCloseWaitMilliseconds = 50;

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// The sender context of a session's n-th request: n, least significant byte first.
std::array<std::uint8_t, 8> senderContext(std::uint64_t number) {
  ByteWriter writer;
  writer.u64le(number);
  std::array<std::uint8_t, 8> context{};
  std::copy_n(writer.data().begin(), context.size(), context.begin());
  return context;
}

std::string contextText(const std::array<std::uint8_t, 8>& context) {
  std::string text;
  for (const std::uint8_t byte : context) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X", byte);
    text += pair;
  }
  return text;
}

}  // namespace

Session::Session(const char* addressText, int port, std::uint64_t timeoutMilliseconds,
                 EPathPacking pathPacking, std::uint32_t localAddress)
    : timeoutMilliseconds_(timeoutMilliseconds), pathPacking_(pathPacking) {
  const auto address = ParseIpv4(addressText);
  if (!address) throw EipError("invalid IPv4 address", FailureKind::kBadArguments);
  const auto portNumber = PortNumber(port);
  if (!portNumber) throw EipError("invalid port " + std::to_string(port), FailureKind::kBadArguments);
  address_ = *address;
  port_ = *portNumber;
  connection_ =
      std::make_unique<TcpConnection>(address_, port_, Deadline(timeoutMilliseconds_), localAddress);

  ByteWriter request;
  request.u16le(1);  // encapsulation protocol version
  request.u16le(0);  // options
  send(EncapsulationCommand::kRegisterSession, request.data());
  const EncapsulationPacket reply = receive();
  if (reply.header.command != static_cast<std::uint16_t>(EncapsulationCommand::kRegisterSession)) {
    throw EipError("unexpected answer to RegisterSession: command " + hex(reply.header.command),
                   FailureKind::kMalformedAnswer);
  }
  if (reply.header.status != 0) {
    throw EipError("RegisterSession refused with status " + hex(reply.header.status),
                   FailureKind::kEncapsulationStatus, reply.header.status);
  }
  handle_ = reply.header.sessionHandle;
}

Session::~Session() {
  unregister();
}

void Session::unregister() noexcept {
  if (!connection_) return;
  try {
    send(EncapsulationCommand::kUnRegisterSession, {});
    PeerCloseHabits& habits = PeerCloseHabits::shared();
    if (habits.shouldWaitForClose(address_, port_, PeerCloseHabits::Clock::now())) {
      const bool fullWait = timeoutMilliseconds_ >= kPeerCloseWaitMilliseconds;
      const bool closed =
          connection_->waitForPeerClose(Deadline(std::min(timeoutMilliseconds_, kPeerCloseWaitMilliseconds)));
      // A wait cut short by a smaller time-out says nothing about the adapter.
      if (closed || fullWait) habits.remember(address_, port_, closed, PeerCloseHabits::Clock::now());
    }
  } catch (...) {
    // The connection is closed below either way; a device that went away needs no goodbye.
  }
  connection_.reset();
}

void Session::send(EncapsulationCommand command, std::span<const std::uint8_t> data,
                   const std::array<std::uint8_t, 8>& senderContext) {
  EncapsulationHeader header;
  header.command = static_cast<std::uint16_t>(command);
  header.sessionHandle = handle_;
  header.senderContext = senderContext;
  auto packet = EncapsulationPacket::encode(header, data);
  if (!packet) throw EipError("request too long for one encapsulation packet", FailureKind::kBadArguments);
  connection_->sendAll(*packet, Deadline(timeoutMilliseconds_));
  if (PacketTrace::active()) trace(EtherNetIP_TraceSent, *packet);
}

void Session::trace(std::int32_t direction, std::span<const std::uint8_t> packet) const noexcept {
  PacketTrace::record(direction,
                      {.transport = EtherNetIP_TraceTcp,
                       .localAddress = connection_->localAddress(),
                       .localPort = connection_->localPort(),
                       .peerAddress = address_,
                       .peerPort = port_},
                      packet);
}

EncapsulationPacket Session::receive() {
  const Deadline deadline(timeoutMilliseconds_);
  const std::vector<std::uint8_t> headerBytes =
      connection_->receiveExact(EncapsulationHeader::kSize, deadline);
  ByteReader reader(headerBytes);
  auto header = EncapsulationHeader::decode(reader);
  if (!header) throw EipError("malformed encapsulation header", FailureKind::kMalformedAnswer);
  EncapsulationPacket packet{*header, connection_->receiveExact(header->length, deadline)};
  if (PacketTrace::active()) {
    std::vector<std::uint8_t> whole(headerBytes);
    whole.insert(whole.end(), packet.data.begin(), packet.data.end());
    trace(EtherNetIP_TraceReceived, whole);
  }
  return packet;
}

CommonPacketFormat Session::sendRRData(const CommonPacketFormat& items) {
  return exchangeItems(EncapsulationCommand::kSendRRData, "SendRRData", items);
}

CommonPacketFormat Session::sendUnitData(const CommonPacketFormat& items,
                                         const std::function<bool(const CommonPacketFormat&)>& belongs) {
  return exchangeItems(EncapsulationCommand::kSendUnitData, "SendUnitData", items, &belongs);
}

CommonPacketFormat Session::exchangeItems(EncapsulationCommand command, const char* name,
                                          const CommonPacketFormat& items,
                                          const std::function<bool(const CommonPacketFormat&)>* belongs) {
  ByteWriter request;
  request.u32le(0);  // interface handle: CIP
  request.u16le(0);  // time-out: the connection's own time-out applies
  if (!items.encode(request)) throw EipError("request too long for one packet", FailureKind::kBadArguments);
  const std::array<std::uint8_t, 8> context = senderContext(++requestsSent_);
  send(command, request.data(), context);
  for (int skipped = 0;; ++skipped) {
    CommonPacketFormat answer = receiveItems(command, name, context);
    if (belongs == nullptr || (*belongs)(answer)) return answer;
    if (skipped == kMostSkippedAnswers)
      throw EipError(std::string(name) + ": no answer to this request among the answers",
                     FailureKind::kMalformedAnswer);
  }
}

CommonPacketFormat Session::receiveItems(EncapsulationCommand command, const char* name,
                                         const std::array<std::uint8_t, 8>& context) {
  const EncapsulationPacket reply = receive();
  if (reply.header.command != static_cast<std::uint16_t>(command)) {
    throw EipError(std::string("unexpected answer to ") + name + ": command " + hex(reply.header.command),
                   FailureKind::kMalformedAnswer);
  }
  if (reply.header.sessionHandle != handle_) {
    throw EipError(
        "answer carries session handle " + hex(reply.header.sessionHandle) + " instead of " + hex(handle_),
        FailureKind::kMalformedAnswer);
  }
  // A connected message is paired with its request by its sequence count, which its caller
  // checks; an unconnected one only by the sender context it echoes.
  if (command == EncapsulationCommand::kSendRRData && reply.header.senderContext != context) {
    throw EipError("answer to another request: sender context " + contextText(reply.header.senderContext) +
                       " instead of " + contextText(context),
                   FailureKind::kMalformedAnswer);
  }
  if (reply.header.status != 0) {
    throw EipError(std::string(name) + " failed with status " + hex(reply.header.status),
                   FailureKind::kEncapsulationStatus, reply.header.status);
  }

  ByteReader reader(reply.data);
  reader.u32le();  // interface handle
  reader.u16le();  // time-out
  auto answer = CommonPacketFormat::decode(reader);
  if (!answer) throw EipError("malformed common packet format in answer", FailureKind::kMalformedAnswer);
  return *answer;
}

}  // namespace quillmar::eip
