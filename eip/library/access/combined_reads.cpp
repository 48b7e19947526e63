// Packing reads into Multiple Service Packets, spreading the answers, and falling back to single requests.
#include "eip/library/access/combined_reads.h"

#include "eip/library/access/message_router.h"
#include "eip/library/access/multiple_service_refusals.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/wire/message_router_request.h"
#include "eip/library/wire/multiple_service_packet.h"

namespace quillmar::eip {

namespace {

enum class PacketOutcome {
  kAnswered,  // every read of the packet has its result, or is listed to be asked again alone
  kRefused,   // the adapter does not take packets: remember, and read one by one
  kNotTaken,  // this packet was not carried out: its reads one by one
  kNoAnswer,  // no answer at all: its reads failed as a single read would have
};

// What a read keeps of an exchange that failed: only a failure without any answer has a kind
// here (a malformed answer was an answer).
void noteFailure(CombinedRead& read, const EipError& error) {
  if (error.kind() == FailureKind::kMalformedAnswer) return;
  read.failure = error.kind();
  read.failureEncapsulationStatus = error.encapsulationStatus();
}

void readAlone(BatchOrOwnSession& source, CombinedRead& read) {
  read.status.reset();
  read.answer.clear();
  read.failure.reset();
  try {
    MessageRouterResponse response =
        MessageRouter().sendRequest(source.session(read.packing), read.service, read.path, read.data);
    read.status = response.generalStatus;
    if (response.generalStatus == cip::kSuccess) {
      read.answer = std::move(response.data);
    } else {
      source.drop();
    }
  } catch (const EipError& error) {
    noteFailure(read, error);
    source.drop();
  } catch (...) {
    source.drop();
  }
}

PacketOutcome sendPacket(BatchOrOwnSession& source, std::span<CombinedRead> group,
                         std::span<const std::vector<std::uint8_t>> requests,
                         std::vector<std::size_t>& askAlone, std::size_t firstIndex) {
  const auto data = encodeMultipleServiceData(requests);
  if (!data) return PacketOutcome::kNotTaken;
  std::optional<MessageRouterResponse> response;
  try {
    response = MessageRouter().trySendRequest(source.session(EPathPacking::kLogical8),
                                              cip::kMultipleServicePacket, kMessageRouterPath, *data);
  } catch (const EipError& error) {
    for (CombinedRead& read : group) noteFailure(read, error);
    source.drop();
    return PacketOutcome::kNoAnswer;
  } catch (...) {
    source.drop();
    return PacketOutcome::kNoAnswer;
  }
  std::vector<ExpectedReply> expected;
  for (const CombinedRead& read : group) expected.push_back(ExpectedReply::of(read.service, read.data));
  MultipleServiceReply reply = readMultipleServiceReply(response ? &*response : nullptr, expected);
  if (reply.kind != MultipleServiceReply::Kind::kAnswers) {
    source.drop();
    // Answers that belong to another request tell nothing about these reads.
    if (reply.kind == MultipleServiceReply::Kind::kOtherRequest) return PacketOutcome::kNoAnswer;
    return reply.kind == MultipleServiceReply::Kind::kRefused ? PacketOutcome::kRefused
                                                              : PacketOutcome::kNotTaken;
  }
  bool anyFailed = false;
  for (std::size_t i = 0; i < group.size(); ++i) {
    MessageRouterResponse& answer = reply.answers[i];
    if (answer.generalStatus == cip::kReplyDataTooLarge) {
      askAlone.push_back(firstIndex + i);
      continue;
    }
    group[i].status = answer.generalStatus;
    if (answer.generalStatus == cip::kSuccess) {
      group[i].answer = std::move(answer.data);
    } else {
      anyFailed = true;
    }
  }
  // As after a single request that failed: an adapter may close, or lose track, after a fault.
  if (anyFailed) source.drop();
  return PacketOutcome::kAnswered;
}

}  // namespace

std::size_t readCombined(BatchOrOwnSession& source, std::uint32_t address, std::uint16_t port,
                         std::span<CombinedRead> reads, std::size_t messageLimit) {
  MultipleServiceRefusals& refusals = MultipleServiceRefusals::shared();
  bool combine = !refusals.refuses(address, port, MultipleServiceRefusals::Clock::now());

  std::vector<std::vector<std::uint8_t>> requests(reads.size());
  for (std::size_t i = 0; i < reads.size(); ++i) {
    CombinedRead& read = reads[i];
    read.status.reset();
    read.answer.clear();
    read.failure.reset();
    MessageRouterRequest request{read.service, read.path.pack(read.packing), read.data};
    auto bytes = read.buildable ? request.encode() : std::nullopt;
    read.buildable = bytes.has_value();
    if (bytes) requests[i] = std::move(*bytes);
  }

  std::size_t messages = 0;
  std::vector<std::size_t> askAlone;
  std::size_t next = 0;
  while (next < reads.size()) {
    if (!reads[next].buildable) {
      ++next;
      continue;
    }
    std::size_t end = next;
    std::size_t size = kMultipleServiceRequestOverhead;
    while (combine && end < reads.size() && reads[end].buildable &&
           size + kMultipleServiceOffsetSize + requests[end].size() <= messageLimit) {
      size += kMultipleServiceOffsetSize + requests[end].size();
      ++end;
    }
    if (end - next <= 1) {
      readAlone(source, reads[next]);
      ++messages;
      ++next;
      continue;
    }
    const auto group = reads.subspan(next, end - next);
    const auto groupRequests = std::span(requests).subspan(next, end - next);
    ++messages;
    switch (sendPacket(source, group, groupRequests, askAlone, next)) {
      case PacketOutcome::kAnswered:
      case PacketOutcome::kNoAnswer:
        next = end;
        break;
      case PacketOutcome::kRefused:
        refusals.rememberRefusal(address, port, MultipleServiceRefusals::Clock::now());
        combine = false;
        break;  // the same reads again, now one by one
      case PacketOutcome::kNotTaken:
        for (std::size_t i = next; i < end; ++i) {
          readAlone(source, reads[i]);
          ++messages;
        }
        next = end;
        break;
    }
  }
  for (std::size_t index : askAlone) {
    readAlone(source, reads[index]);
    ++messages;
  }
  return messages;
}

}  // namespace quillmar::eip
