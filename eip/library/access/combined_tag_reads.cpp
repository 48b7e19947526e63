// Packing Read Tags into one routed Multiple Service Packet, spreading the answers, falling back to single
// reads.
#include "eip/library/access/combined_tag_reads.h"

#include "eip/library/access/eip_error.h"
#include "eip/library/access/multiple_service_refusals.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/wire/epath.h"
#include "eip/library/wire/message_router_request.h"
#include "eip/library/wire/multiple_service_packet.h"
#include "eip/library/wire/tag_request.h"

namespace quillmar::eip {

namespace {

enum class PacketOutcome { kAnswered, kRefused, kNotTaken, kNoAnswer };

// What a read keeps of an exchange that failed: only a failure without any answer has a kind
// here (a malformed answer was an answer).
void noteFailure(CombinedTagRead& read, const EipError& error) {
  if (error.kind() == FailureKind::kMalformedAnswer) return;
  read.failure = error.kind();
  read.failureEncapsulationStatus = error.encapsulationStatus();
}

// A single tag read, fragmented where its answer needs it; the messages it took.
std::size_t readAlone(const TagExchange& send, CombinedTagRead& read) {
  read.status.reset();
  read.answer.clear();
  read.failure.reset();
  std::size_t messages = 0;
  const TagExchange counted = [&send, &messages](std::span<const std::uint8_t> request) {
    ++messages;
    return send(request);
  };
  try {
    MessageRouterResponse response = readWholeTag(counted, read.tagName, read.elementCount, read.answerLimit);
    read.status = response.generalStatus;
    if (response.generalStatus == cip::kSuccess) read.answer = std::move(response.data);
  } catch (const EipError& error) {
    // No answer, or none that could be used: the read says so by its missing status.
    noteFailure(read, error);
  } catch (...) {
  }
  return messages;
}

// The reads of the packet are reads[group[0]], reads[group[1]] ...
PacketOutcome sendPacket(const TagExchange& send, std::span<CombinedTagRead> reads,
                         std::span<const std::size_t> group,
                         const std::vector<std::vector<std::uint8_t>>& allRequests,
                         std::vector<std::size_t>& askAlone) {
  std::vector<std::vector<std::uint8_t>> requests;
  requests.reserve(group.size());
  for (std::size_t index : group) requests.push_back(allRequests[index]);
  const auto services = encodeMultipleServiceData(requests);
  if (!services) return PacketOutcome::kNotTaken;
  const auto packet = MessageRouterRequest{cip::kMultipleServicePacket,
                                           kMessageRouterPath.pack(EPathPacking::kLogical8), *services}
                          .encode();
  if (!packet) return PacketOutcome::kNotTaken;
  MessageRouterResponse response;
  try {
    response = send(*packet);
  } catch (const EipError& error) {
    for (std::size_t index : group) noteFailure(reads[index], error);
    return PacketOutcome::kNoAnswer;
  } catch (...) {
    return PacketOutcome::kNoAnswer;
  }
  // The Connection Manager's own answer: the route failed, the packet never reached the target.
  if (response.replyService == (cip::kUnconnectedSend | cip::kReplyFlag) &&
      response.generalStatus != cip::kSuccess) {
    return PacketOutcome::kNotTaken;
  }
  const std::vector<ExpectedReply> expected(group.size(), ExpectedReply{cip::kReadTag, 0});
  MultipleServiceReply reply = readMultipleServiceReply(&response, expected);
  if (reply.kind != MultipleServiceReply::Kind::kAnswers) {
    return reply.kind == MultipleServiceReply::Kind::kRefused ? PacketOutcome::kRefused
                                                              : PacketOutcome::kNotTaken;
  }
  for (std::size_t i = 0; i < group.size(); ++i) {
    MessageRouterResponse& answer = reply.answers[i];
    if (answer.generalStatus == cip::kReplyDataTooLarge || answer.generalStatus == cip::kPartialTransfer) {
      askAlone.push_back(group[i]);
      continue;
    }
    CombinedTagRead& read = reads[group[i]];
    read.status = answer.generalStatus;
    if (answer.generalStatus == cip::kSuccess) read.answer = std::move(answer.data);
  }
  return PacketOutcome::kAnswered;
}

}  // namespace

std::size_t readTagsCombined(const TagExchange& send, std::uint32_t address, std::uint16_t port,
                             std::span<CombinedTagRead> reads, std::size_t requestLimit) {
  return readTagsCombined(send, address, port, reads, [requestLimit] { return requestLimit; });
}

std::size_t readTagsCombined(const TagExchange& send, std::uint32_t address, std::uint16_t port,
                             std::span<CombinedTagRead> reads,
                             const std::function<std::size_t()>& requestLimit) {
  MultipleServiceRefusals& refusals = MultipleServiceRefusals::shared();
  bool combine = !refusals.refuses(address, port, MultipleServiceRefusals::Clock::now());

  std::vector<std::vector<std::uint8_t>> requests(reads.size());
  for (std::size_t i = 0; i < reads.size(); ++i) {
    CombinedTagRead& read = reads[i];
    read.status.reset();
    read.answer.clear();
    read.failure.reset();
    auto bytes = read.buildable ? buildReadTagRequest(read.tagName, read.elementCount) : std::nullopt;
    read.buildable = bytes.has_value();
    if (bytes) requests[i] = std::move(*bytes);
  }

  // Only the reads that can be sent are packed, side by side whatever lies between them.
  std::vector<std::size_t> sendable;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    if (reads[i].buildable) sendable.push_back(i);
  }
  std::size_t messages = 0;
  std::vector<std::size_t> askAlone;
  std::size_t next = 0;
  while (next < sendable.size()) {
    std::size_t end = next;
    std::size_t size = kTagPacketOverhead;
    // Asked for every packet: the first one on a connection opens it, with its own size.
    const std::size_t limit = requestLimit();
    while (combine && end < sendable.size() &&
           size + kMultipleServiceOffsetSize + requests[sendable[end]].size() <= limit) {
      size += kMultipleServiceOffsetSize + requests[sendable[end]].size();
      ++end;
    }
    if (end - next <= 1) {
      messages += readAlone(send, reads[sendable[next]]);
      ++next;
      continue;
    }
    const auto group = std::span(sendable).subspan(next, end - next);
    ++messages;
    switch (sendPacket(send, reads, group, requests, askAlone)) {
      case PacketOutcome::kAnswered:
      case PacketOutcome::kNoAnswer:
        next = end;
        break;
      case PacketOutcome::kRefused:
        refusals.rememberRefusal(address, port, MultipleServiceRefusals::Clock::now());
        combine = false;
        break;  // the same reads again, now one by one
      case PacketOutcome::kNotTaken:
        for (std::size_t index : group) messages += readAlone(send, reads[index]);
        next = end;
        break;
    }
  }
  for (std::size_t index : askAlone) messages += readAlone(send, reads[index]);
  return messages;
}

}  // namespace quillmar::eip
