// Session registration, SendRRData and the reply faults of the simulated adapter.
#include "tools/simulator/encapsulation_service.h"

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/wire/common_packet_format.h"
#include "eip/library/wire/list_identity_reply.h"
#include "eip/library/wire/message_router_request.h"

namespace quillmar::simulator {

namespace {

using eip::EncapsulationCommand;
using eip::EncapsulationHeader;
using eip::EncapsulationStatus;

std::uint32_t statusCode(EncapsulationStatus status) {
  return static_cast<std::uint32_t>(status);
}

// Soon enough that a client keeping its session has already sent its next request.
constexpr unsigned kRepeatDelayMilliseconds = 5;

bool is(const EncapsulationHeader& header, EncapsulationCommand command) {
  return header.command == static_cast<std::uint16_t>(command);
}

}  // namespace

ServiceStep EncapsulationService::answer(const EncapsulationHeader& header,
                                         std::span<const std::uint8_t> data, const Faults& faults) {
  ServiceStep step;
  if (is(header, EncapsulationCommand::kUnRegisterSession)) {
    step.then =
        faults.keepOpenAfterUnregister ? ServiceStep::Then::kWaitForClientClose : ServiceStep::Then::kClose;
    return step;
  }
  if (is(header, EncapsulationCommand::kListIdentity) && identity_) {
    // No session needed: the same reply a datagram gets, the request's header echoed.
    eip::ListIdentityReply reply;
    reply.items.push_back(identity_());
    step.reply = reply.encode(header).value_or(std::vector<std::uint8_t>{});
    return step;
  }
  EncapsulationHeader replyHeader = header;
  std::vector<std::uint8_t> replyData;
  bool errorStatus = false;
  if (is(header, EncapsulationCommand::kRegisterSession)) {
    if (session_ != 0 || data.size() != 4) {
      replyHeader.status = statusCode(EncapsulationStatus::kIncorrectData);
    } else {
      session_ = nextSessionHandle_++;
      replyHeader.sessionHandle = session_;
      replyData.assign(data.begin(), data.end());
    }
  } else if (is(header, EncapsulationCommand::kSendUnitData) && connections_ != nullptr) {
    if (session_ == 0 || header.sessionHandle != session_) {
      replyHeader.status = statusCode(EncapsulationStatus::kInvalidSessionHandle);
    } else {
      // A message on a connection that is gone: the controller drops the session with it.
      step.reply = answerSendUnitData(header, data, faults);
      if (step.reply.empty()) step.then = ServiceStep::Then::kClose;
      return step;
    }
  } else if (is(header, EncapsulationCommand::kSendRRData)) {
    if (session_ == 0 || header.sessionHandle != session_) {
      replyHeader.status = statusCode(EncapsulationStatus::kInvalidSessionHandle);
    } else {
      replyData = answerSendRRData(data, faults, replyHeader, errorStatus);
    }
  } else {
    replyHeader.status = statusCode(EncapsulationStatus::kInvalidCommand);
  }

  step.reply = eip::EncapsulationPacket::encode(replyHeader, replyData).value_or(std::vector<std::uint8_t>{});
  if (!is(header, EncapsulationCommand::kSendRRData) || step.reply.empty()) return step;
  if (errorStatus && faults.closeAfterErrorStatus) step.then = ServiceStep::Then::kClose;
  if (faults.corruption == ReplyCorruption::kRepeatedAnswer)
    step.repeatAfterMilliseconds = kRepeatDelayMilliseconds;
  if (faults.corruption == ReplyCorruption::kTruncated) {
    step.reply.resize(step.reply.size() / 2);
    step.then = ServiceStep::Then::kClose;
  } else if (faults.corruption == ReplyCorruption::kLyingLength && replyData.size() >= 4) {
    const auto lying = static_cast<std::uint16_t>(replyData.size() - 4);
    step.reply[2] = static_cast<std::uint8_t>(lying);
    step.reply[3] = static_cast<std::uint8_t>(lying >> 8);
  }
  return step;
}

std::vector<std::uint8_t> EncapsulationService::answerSendRRData(std::span<const std::uint8_t> data,
                                                                 const Faults& faults,
                                                                 EncapsulationHeader& replyHeader,
                                                                 bool& errorStatus) {
  if (faults.corruption == ReplyCorruption::kEncapsulationStatus) {
    replyHeader.status = statusCode(EncapsulationStatus::kIncorrectData);
    return {};
  }
  ByteReader reader(data);
  reader.u32le();  // interface handle
  reader.u16le();  // time-out
  auto items = eip::CommonPacketFormat::decode(reader);
  const eip::CpfItem* item = items ? items->find(eip::CpfItemType::kUnconnectedData) : nullptr;
  auto request = item ? eip::MessageRouterRequest::decode(item->data) : std::nullopt;
  if (!request) {
    replyHeader.status = statusCode(EncapsulationStatus::kIncorrectData);
    return {};
  }
  // A class 1 Forward Open (or the Forward Close of one) is the I/O side's; every other one is
  // connected messaging's.
  std::vector<eip::CpfItem> ioItems;
  auto ioResponse = io_ != nullptr ? io_->handle(*request, *items, peerAddress_, ioItems) : std::nullopt;
  auto connectionAnswer =
      !ioResponse && connections_ != nullptr
          ? connections_->answerConnectionRequest(*request, owner_, ConnectionService::Clock::now())
          : std::nullopt;
  eip::MessageRouterResponse response = ioResponse ? std::move(*ioResponse)
                                        : connectionAnswer
                                            ? std::move(*connectionAnswer)
                                            : model_.handle(*request, !faults.refuseMultipleService);
  if (faults.forcedGeneralStatus != 0) response.generalStatus = faults.forcedGeneralStatus;
  if (faults.corruption == ReplyCorruption::kWrongService) {
    const std::uint8_t other =
        request->service == cip::kSetAttributeSingle ? cip::kGetAttributeSingle : cip::kSetAttributeSingle;
    response.replyService = static_cast<std::uint8_t>(other | cip::kReplyFlag);
  }
  errorStatus = response.generalStatus != 0;
  std::vector<std::uint8_t> responseBytes = response.encode().value_or(std::vector<std::uint8_t>{});
  if (faults.corruption == ReplyCorruption::kShortResponse) responseBytes.resize(3);
  if (faults.corruption == ReplyCorruption::kLyingAdditionalStatus) {
    responseBytes.resize(4);
    responseBytes[3] = 10;
  }
  eip::CommonPacketFormat answer;
  answer.items.push_back({static_cast<std::uint16_t>(eip::CpfItemType::kNullAddress), {}});
  if (faults.corruption != ReplyCorruption::kMissingDataItem) {
    answer.items.push_back({static_cast<std::uint16_t>(eip::CpfItemType::kUnconnectedData), responseBytes});
  }
  for (auto& item : ioItems) answer.items.push_back(std::move(item));
  ByteWriter writer;
  writer.u32le(0);
  writer.u16le(0);
  answer.encode(writer);
  std::vector<std::uint8_t> replyData = writer.take();
  if (faults.corruption == ReplyCorruption::kMalformedCpf && replyData.size() >= 16) {
    // The data item's length field: interface handle and time-out (6), count (2),
    // null address item (4), data item type (2).
    replyData[14] = static_cast<std::uint8_t>(replyData[14] + 64);
  }
  if (faults.corruption == ReplyCorruption::kWrongSessionHandle) replyHeader.sessionHandle = session_ + 1;
  return replyData;
}

std::vector<std::uint8_t> EncapsulationService::answerSendUnitData(const EncapsulationHeader& header,
                                                                   std::span<const std::uint8_t> data,
                                                                   const Faults& faults) {
  ByteReader reader(data);
  reader.u32le();  // interface handle
  reader.u16le();  // time-out
  auto items = eip::CommonPacketFormat::decode(reader);
  if (!items) return {};
  auto answers = connections_->answerConnected(*items, owner_, !faults.refuseMultipleService,
                                               ConnectionService::Clock::now());
  if (!answers) return {};
  std::vector<std::uint8_t> packets;
  for (const eip::CommonPacketFormat& answer : *answers) {
    ByteWriter writer;
    writer.u32le(0);
    writer.u16le(0);
    answer.encode(writer);
    EncapsulationHeader replyHeader = header;
    auto packet = eip::EncapsulationPacket::encode(replyHeader, writer.data());
    if (packet) packets.insert(packets.end(), packet->begin(), packet->end());
  }
  return packets;
}

}  // namespace quillmar::simulator
