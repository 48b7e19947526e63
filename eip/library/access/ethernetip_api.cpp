// The exported functions: argument checks, a session per call or per batch, results and log lines.
#include "eip/library/api/ethernetip_api.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "eip/library/access/abandoned_calls.h"
#include "eip/library/access/combined_reads.h"
#include "eip/library/access/combined_tag_reads.h"
#include "eip/library/access/connection_manager.h"
#include "eip/library/access/device_messaging.h"
#include "eip/library/access/discovery_manager.h"
#include "eip/library/access/eip_error.h"
#include "eip/library/access/fragmented_transfer.h"
#include "eip/library/access/io_connection_table.h"
#include "eip/library/access/logger.h"
#include "eip/library/access/message_router.h"
#include "eip/library/access/packet_trace.h"
#include "eip/library/access/routed_request.h"
#include "eip/library/access/session.h"
#include "eip/library/access/session_batches.h"
#include "eip/library/access/tag_browsing.h"
#include "eip/library/access/unicast_discovery.h"
#include "eip/library/api/tag_name_rules.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/wire/discovery_text.h"
#include "eip/library/wire/message_router_request.h"
#include "eip/library/wire/tag_request.h"
#include "endpoint/ipv4_endpoint.h"

using namespace quillmar;
using namespace quillmar::eip;
namespace cip = quillmar::cip;

namespace {

std::uint64_t toMilliseconds(std::uint32_t seconds) {
  return static_cast<std::uint64_t>(seconds) * 1000u;
}

std::string hexWithoutZeros(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// The outcome of the calling thread's last message call; none before its first.
struct ThreadOutcome {
  bool recorded = false;
  EtherNetIP_Outcome outcome{};
};

ThreadOutcome& lastOutcome() {
  thread_local ThreadOutcome last;
  return last;
}

void recordOutcome(FailureKind kind, std::uint32_t encapsulationStatus = 0) {
  ThreadOutcome& last = lastOutcome();
  last.recorded = true;
  last.outcome = EtherNetIP_Outcome{};
  last.outcome.kind = static_cast<std::int32_t>(kind);
  last.outcome.encapsulationStatus = encapsulationStatus;
}

void recordCipStatus(const MessageRouterResponse& response) {
  recordOutcome(FailureKind::kCipStatus);
  EtherNetIP_Outcome& outcome = lastOutcome().outcome;
  outcome.generalStatus = response.generalStatus;
  const std::size_t count =
      std::min<std::size_t>(response.additionalStatus.size(), ETHERNETIP_MAX_EXTENDED_STATUS);
  outcome.extendedCount = static_cast<std::uint8_t>(count);
  std::copy_n(response.additionalStatus.begin(), count, outcome.extended);
}

void recordSuccess() {
  ThreadOutcome& last = lastOutcome();
  last.recorded = true;
  last.outcome = EtherNetIP_Outcome{};
  last.outcome.kind = EtherNetIP_OutcomeSuccess;
}

// A message call that refuses its arguments before any exchange still says why.
int32_t refuseArguments() {
  recordOutcome(FailureKind::kBadArguments);
  return 0;
}

void logError(const char* function, const std::string& text) {
  Logger::write(LogLevel::kError, std::string(function) + ": " + text);
}

// Copies a result into the caller's buffer under the in/out size contract.
bool copyOut(const char* function, const std::vector<std::uint8_t>& result, void* output,
             std::uint32_t* outputSize) {
  if (result.size() > *outputSize) {
    logError(function, "Buffer is too small. Required size: " + std::to_string(result.size()));
    recordOutcome(FailureKind::kAnswerTooLong);
    return false;
  }
  if (!result.empty()) std::memcpy(output, result.data(), result.size());
  *outputSize = static_cast<std::uint32_t>(result.size());
  return true;
}

std::optional<std::vector<std::uint8_t>> answerData(const char* function,
                                                    const MessageRouterResponse& response) {
  if (response.generalStatus != 0) {
    logError(function, "Error: 0x" + hexWithoutZeros(response.generalStatus));
    recordCipStatus(response);
    return std::nullopt;
  }
  return response.data;
}

// One explicit request on the calling thread's batch session for the address, opened here if
// the batch has none yet. Any failure drops the session: some adapters close the connection
// after a fault, and a session in an unknown state must not carry the next request.
std::optional<std::vector<std::uint8_t>> exchangeInBatch(SessionBatches::Batch& batch, const char* function,
                                                         const char* address, int32_t port,
                                                         uint32_t timeoutSeconds, EPathPacking packing,
                                                         std::uint8_t service, const EPath& path,
                                                         std::span<const std::uint8_t> data) {
  try {
    // A batch's session from an earlier call that the adapter has dropped since is replaced
    // before anything is sent on it, so no request is lost on it, and none sent twice.
    if (batch.session && !batch.session->usable()) batch.session.reset();
    if (batch.session) {
      batch.session->setTimeoutMilliseconds(toMilliseconds(timeoutSeconds));
      batch.session->setPathPacking(packing);
    } else {
      batch.session = std::make_unique<Session>(address, port, toMilliseconds(timeoutSeconds), packing);
    }
    auto answer = answerData(function, MessageRouter().sendRequest(*batch.session, service, path, data));
    if (!answer) batch.session.reset();
    return answer;
  } catch (...) {
    batch.session.reset();
    throw;
  }
}

// One explicit request, on a session of its own unless a batch of this thread holds the
// address; the answer when its general status is 0.
std::optional<std::vector<std::uint8_t>> exchange(const char* function, const char* address, int32_t port,
                                                  uint32_t timeoutSeconds, EPathPacking packing,
                                                  std::uint8_t service, const EPath& path,
                                                  std::span<const std::uint8_t> data) {
  if (SessionBatches::Batch* batch = SessionBatches::ofThisThread().find(address, port)) {
    return exchangeInBatch(*batch, function, address, port, timeoutSeconds, packing, service, path, data);
  }
  Session session(address, port, toMilliseconds(timeoutSeconds), packing);
  return answerData(function, MessageRouter().sendRequest(session, service, path, data));
}

template <typename Body>
int32_t guarded(const char* function, Body body) noexcept {
  try {
    return body() ? 1 : 0;
  } catch (const std::exception& error) {
    logError(function, std::string("Exception: ") + error.what());
  } catch (...) {
    logError(function, "Exception: unknown");
  }
  return 0;
}

// A guarded message call that also records its outcome for EtherNetIP_GetLastOutcome. Every
// path that gives 0 without an exception records its own kind first (a CIP status, an answer
// too long); an exception carries its kind.
template <typename Body>
int32_t messageCall(const char* function, Body body) noexcept {
  try {
    if (body()) {
      recordSuccess();
      return 1;
    }
    return 0;
  } catch (const EipError& error) {
    logError(function, std::string("Exception: ") + error.what());
    recordOutcome(error.kind(), error.encapsulationStatus());
  } catch (const std::exception& error) {
    logError(function, std::string("Exception: ") + error.what());
    // Only the memory can run out here; what is left to say is that no answer was had.
    recordOutcome(FailureKind::kNoConnection);
  } catch (...) {
    logError(function, "Exception: unknown");
    recordOutcome(FailureKind::kNoConnection);
  }
  return 0;
}

std::span<const std::uint8_t> callerData(const unsigned char* data, uint32_t length) {
  if (data == nullptr && length != 0) throw EipError("no data", FailureKind::kBadArguments);
  if (length == 0) return {};
  return {data, length};
}

// An EPath request goes straight to the adapter, as it always has, unless the program set a route or
// a connection for the device, or the device was learnt to serve on connections only.
bool reachedTheDefaultWay(const char* address, int32_t port) {
  const auto parsed = address != nullptr ? ParseIpv4(address) : std::nullopt;
  if (!parsed || port < 0 || port > 0xFFFF) return true;  // refused there, as before
  const auto device = static_cast<std::uint16_t>(port);
  const DeviceReach reach = DeviceMessaging::shared().reach(*parsed, device);
  return !reach.route && reach.messaging != Messaging::kConnected &&
         !(reach.messaging == Messaging::kAutomatic && DeviceMessaging::shared().servesTagsOnConnectionsOnly(
                                                           *parsed, device, DeviceMessaging::Clock::now()));
}

std::optional<std::vector<std::uint8_t>> exchangeObject(const char* function, const char* address,
                                                        int32_t port, uint32_t timeoutSeconds,
                                                        std::uint8_t service, const EPath& path,
                                                        std::span<const std::uint8_t> data,
                                                        RequestEffect effect) {
  if (reachedTheDefaultWay(address, port)) {
    return exchange(function, address, port, timeoutSeconds, EPathPacking::kLogical16, service, path, data);
  }
  MessageRouterRequest request{.service = service, .path = path.pack(EPathPacking::kLogical16), .data = {}};
  request.data.assign(data.begin(), data.end());
  const RoutedTarget target{address, port, toMilliseconds(timeoutSeconds)};
  return answerData(function, sendRoutedRequest(target, *request.encode(), effect, RequestAim::kObject));
}

// One EPath read of a combined call sent alone along the device's route, connected or not; the
// item's result as its single call would give it. The number of messages it took.
std::size_t readAlone(const char* function, const char* address, int32_t port, uint32_t timeoutSeconds,
                      EtherNetIP_ReadItem& item) {
  const RoutedTarget target{address, port, toMilliseconds(timeoutSeconds)};
  MessageRouterRequest epath{
      .service = item.service,
      .path = EPath{item.classId, item.instanceId, item.attributeId}.pack(EPathPacking::kLogical16),
      .data = {}};
  const auto request = epath.encode();
  if (!request) return 0;
  const MessageRouterResponse response =
      sendRoutedRequest(target, *request, RequestEffect::kReads, RequestAim::kObject);
  item.generalStatus = response.generalStatus;
  item.result = 0;
  if (response.generalStatus == 0 && item.output != nullptr)
    item.result = copyOut(function, response.data, item.output, &item.outputSize) ? 1 : 0;
  return 1;
}

// A name that cannot be a tag is refused before anything is sent, saying where it goes wrong.
void checkTagName(std::string_view tagName) {
  const std::size_t fault = cipTagNameFault(tagName.data(), tagName.size());
  if (fault == CIP_TAG_NAME_FITS) return;
  const std::string where = std::to_string(fault + 1);
  if (fault >= tagName.size()) {
    throw EipError("not a tag name: it ends at position " + where + " where more must follow",
                   FailureKind::kBadArguments);
  }
  throw EipError("not a tag name: '" + std::string(1, tagName[fault]) + "' at position " + where,
                 FailureKind::kBadArguments);
}

// Tag requests along the device's route, connected or not. A request that may change the
// device (a write, or a piece of one) is marked so and never sent twice.
TagExchange tagSender(const RoutedTarget& target, RequestEffect effect) {
  return [target, effect](std::span<const std::uint8_t> request) {
    return sendRoutedRequest(target, request, effect, RequestAim::kTag);
  };
}

// The pieces of a fragmented transfer go on one session: the thread's batch for the device, or
// one begun for this call alone and ended with it. (On a connection they share it anyway.)
class CallSession {
 public:
  CallSession(const char* address, int32_t port) {
    if (SessionBatches::ofThisThread().find(address, port) != nullptr) return;
    adapter_ = ParseIpv4Endpoint(address, port);
    if (adapter_) SessionBatches::ofThisThread().begin(adapter_->address, adapter_->port);
  }
  ~CallSession() {
    if (adapter_) SessionBatches::ofThisThread().end(adapter_->address, adapter_->port);
  }
  CallSession(const CallSession&) = delete;
  CallSession& operator=(const CallSession&) = delete;

 private:
  std::optional<Ipv4Endpoint> adapter_;
};

// A batch names its adapter as the message calls do; an address or port they would refuse
// cannot begin or end one.
std::optional<Ipv4Endpoint> batchAdapter(const char* address, int32_t port) {
  return ParseIpv4Endpoint(address, port);
}

// The EPath reads of a combined call, each described as its single call would send it.
std::vector<CombinedRead> combinedReads(const EtherNetIP_ReadItem* items, std::span<const uint32_t> indexes) {
  std::vector<CombinedRead> reads(indexes.size());
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    const EtherNetIP_ReadItem& item = items[indexes[i]];
    reads[i].service = item.service;
    reads[i].path = EPath{item.classId, item.instanceId, item.attributeId};
    reads[i].packing = EPathPacking::kLogical16;
  }
  return reads;
}

// The tag reads of a combined call.
std::vector<CombinedTagRead> combinedTagReads(const EtherNetIP_ReadItem* items,
                                              std::span<const uint32_t> indexes) {
  std::vector<CombinedTagRead> reads(indexes.size());
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    const EtherNetIP_ReadItem& item = items[indexes[i]];
    reads[i].tagName = item.tagName;
    reads[i].elementCount = item.elementCount;
    reads[i].answerLimit = item.outputSize;
  }
  return reads;
}

// A search's items as the discovery text in the caller's buffer. Devices that answered are
// never turned into no device at all: what fits is kept, and the text's last line says how
// many were left out.
// `extraLines`, filled by the search where it has any, follow their items' lines.
template <typename Search>
int32_t writeDiscoveryText(const char* function, char* output, uint32_t* outputSize, Search search,
                           const std::vector<std::string>* extraLines = nullptr) noexcept {
  if (output == nullptr || outputSize == nullptr) return 0;
  std::optional<std::string> text;
  try {
    std::size_t notKept = 0;
    const std::vector<IdentityItem> items = search(notKept);
    for (const IdentityItem& item : items) {
      Logger::write(LogLevel::kInfo, std::string(function) + ": Discovered device: " + item.productName +
                                         " with address " + FormatIpv4Endpoint(item.address, item.port));
    }
    const std::size_t required = formatDiscoveryText(items).size();
    if (required > *outputSize || notKept > 0) {
      Logger::write(LogLevel::kError, std::string(function) + ": Buffer is too small. Required size: " +
                                          std::to_string(required) + "; the devices that fit are kept");
    }
    text = formatDiscoveryText(
        items, *outputSize, notKept,
        extraLines != nullptr ? std::span<const std::string>(*extraLines) : std::span<const std::string>());
  } catch (const std::exception& error) {
    logError(function, std::string("Exception: ") + error.what());
    return 0;
  } catch (...) {
    return 0;
  }
  if (!text) return 0;
  if (!text->empty()) std::memcpy(output, text->data(), text->size());
  *outputSize = static_cast<uint32_t>(text->size());
  return 1;
}

std::uint16_t searchPort(int32_t port) {
  const auto number = PortNumber(port);
  if (!number) throw EipError("invalid port " + std::to_string(port));
  return *number;
}

std::uint32_t rangeEnd(const char* address) {
  const auto parsed = ParseIpv4(address);
  if (!parsed) throw EipError("invalid IPv4 address");
  return *parsed;
}

}  // namespace

extern "C" {

int32_t EtherNetIP_Init(void) {
  Logger::setLevel(LogLevel::kOff);
  // A program that abandoned its calls when it last closed may load the library again.
  AbandonedCalls::instance().lower();
  // POSIX sockets need no start-up; the Winsock start-up belongs here on Windows.
  return 1;
}

int32_t EtherNetIP_DeInit(void) {
  // I/O connections end with the library: outputs to Idle, then Forward Close.
  closeAllIoConnections(1000);
  // The targets hold our connections until they time out unless we close them.
  try {
    ConnectionManager::shared().shutDown();
  } catch (...) {
    // Closing is a courtesy; the sockets go with the process either way.
  }
  return 0;
}

int32_t EtherNetIP_AbandonCalls(void) {
  AbandonedCalls::instance().raise();
  return 1;
}

int32_t EtherNetIP_Discover(const char* broadcastAddress, int32_t port, uint32_t timeoutSeconds, char* output,
                            uint32_t* outputSize) {
  return writeDiscoveryText("EtherNetIP_Discover", output, outputSize, [&](std::size_t& notKept) {
    return DiscoveryManager(broadcastAddress, port, toMilliseconds(timeoutSeconds)).discover(&notKept);
  });
}

int32_t EtherNetIP_Read(const char* address, int32_t port, uint32_t timeoutSeconds, uint8_t service,
                        uint16_t classId, uint16_t instanceId, uint16_t attributeId, unsigned char* output,
                        uint32_t* outputSize) {
  constexpr const char* kFunction = "EtherNetIP_Read";
  if (output == nullptr || outputSize == nullptr) return refuseArguments();
  return messageCall(kFunction, [&] {
    auto data = exchangeObject(kFunction, address, port, timeoutSeconds, service,
                               EPath{classId, instanceId, attributeId}, {}, RequestEffect::kReads);
    return data && copyOut(kFunction, *data, output, outputSize);
  });
}

int32_t EtherNetIP_Write(const char* address, int32_t port, uint32_t timeoutSeconds, uint8_t service,
                         uint16_t classId, uint16_t instanceId, uint16_t attributeId,
                         const unsigned char* data, uint32_t dataLength) {
  constexpr const char* kFunction = "EtherNetIP_Write";
  return messageCall(kFunction, [&] {
    return exchangeObject(kFunction, address, port, timeoutSeconds, service,
                          EPath{classId, instanceId, attributeId}, callerData(data, dataLength),
                          RequestEffect::kChanges)
        .has_value();
  });
}

int32_t EtherNetIP_SendService(const char* address, int32_t port, uint32_t timeoutSeconds, uint8_t service,
                               uint16_t classId, uint16_t instanceId, int32_t attributeId,
                               const unsigned char* data, uint32_t dataLength, unsigned char* output,
                               uint32_t* outputSize) {
  constexpr const char* kFunction = "EtherNetIP_SendService";
  if (output == nullptr || outputSize == nullptr || attributeId < -1 || attributeId > 0xFFFF) {
    return refuseArguments();
  }
  return messageCall(kFunction, [&] {
    EPath path{classId, instanceId, std::nullopt};
    if (attributeId >= 0) path.attributeId = static_cast<std::uint16_t>(attributeId);
    auto answer = exchange(kFunction, address, port, timeoutSeconds, EPathPacking::kLogical8, service, path,
                           callerData(data, dataLength));
    return answer && copyOut(kFunction, *answer, output, outputSize);
  });
}

int32_t EtherNetIP_ReadByTag(const char* address, int32_t port, uint32_t timeoutSeconds, const char* tagName,
                             uint16_t elementCount, unsigned char* output, uint32_t* outputSize) {
  constexpr const char* kFunction = "EtherNetIP_ReadByTag";
  if (output == nullptr || outputSize == nullptr || tagName == nullptr) return refuseArguments();
  return messageCall(kFunction, [&] {
    checkTagName(tagName);
    const CallSession session(address, port);
    const RoutedTarget target{address, port, toMilliseconds(timeoutSeconds)};
    auto data = answerData(kFunction, readWholeTag(tagSender(target, RequestEffect::kReads), tagName,
                                                   elementCount, *outputSize));
    return data && copyOut(kFunction, *data, output, outputSize);
  });
}

int32_t EtherNetIP_WriteByTag(const char* address, int32_t port, uint32_t timeoutSeconds, const char* tagName,
                              const unsigned char* data, uint32_t dataLength) {
  constexpr const char* kFunction = "EtherNetIP_WriteByTag";
  if (tagName == nullptr) return refuseArguments();
  return messageCall(kFunction, [&] {
    checkTagName(tagName);
    const auto values = callerData(data, dataLength);
    const CallSession session(address, port);
    const RoutedTarget target{address, port, toMilliseconds(timeoutSeconds)};
    return answerData(kFunction, writeWholeTag(tagSender(target, RequestEffect::kChanges), tagName, values,
                                               routedRequestLimit(target)))
        .has_value();
  });
}

int32_t EtherNetIP_BeginBatch(const char* address, int32_t port) {
  return guarded("EtherNetIP_BeginBatch", [&] {
    const auto adapter = batchAdapter(address, port);
    if (adapter) SessionBatches::ofThisThread().begin(adapter->address, adapter->port);
    return adapter.has_value();
  });
}

int32_t EtherNetIP_EndBatch(const char* address, int32_t port) {
  return guarded("EtherNetIP_EndBatch", [&] {
    const auto adapter = batchAdapter(address, port);
    return adapter && SessionBatches::ofThisThread().end(adapter->address, adapter->port);
  });
}

/* Why a call failed, and the packet trace. */

int32_t EtherNetIP_GetLastOutcome(EtherNetIP_Outcome* outcome) {
  const ThreadOutcome& last = lastOutcome();
  if (outcome == nullptr || !last.recorded) return 0;
  *outcome = last.outcome;
  return 1;
}

int32_t EtherNetIP_SetTraceCallback(EtherNetIP_TraceCallback callback, void* context) {
  PacketTrace::setCallback(callback, context);
  return 1;
}

// --- combined reads ---

int32_t EtherNetIP_ReadMultiple(const char* address, int32_t port, uint32_t timeoutSeconds,
                                EtherNetIP_ReadItem* items, uint32_t count, uint32_t* messagesSent) {
  constexpr const char* kFunction = "EtherNetIP_ReadMultiple";
  // A message call like the single reads: a connection refused or an answer that never came is
  // the last outcome of the thread, so every item that got no answer of its own can say why.
  std::optional<std::pair<FailureKind, std::uint32_t>> noAnswer;
  const int32_t attempted = messageCall(kFunction, [&] {
    const auto adapter = batchAdapter(address, port);
    if ((items == nullptr && count != 0) || !adapter) {
      // Refused before any exchange: the items' reason is this call's, not the call before.
      recordOutcome(FailureKind::kBadArguments);
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
      items[i].result = 0;
      items[i].generalStatus = -1;
    }
    // EPath reads and tag reads travel in packets of their own layouts.
    std::vector<uint32_t> epathItems;
    std::vector<uint32_t> tagItems;
    for (uint32_t i = 0; i < count; ++i) (items[i].tagName == nullptr ? epathItems : tagItems).push_back(i);
    std::vector<CombinedRead> reads = combinedReads(items, epathItems);
    std::vector<CombinedTagRead> tagReads = combinedTagReads(items, tagItems);
    const RoutedTarget target{address, port, toMilliseconds(timeoutSeconds)};
    // A device with a route or a connection of its own takes its EPath reads one by one that way.
    const bool epathCombined = reachedTheDefaultWay(address, port);
    std::size_t messages = 0;
    {
      const CallSession session(address, port);
      if (epathCombined) {
        BatchOrOwnSession source(SessionBatches::ofThisThread().find(address, port), address, port,
                                 toMilliseconds(timeoutSeconds));
        messages = readCombined(source, adapter->address, adapter->port, reads);
      } else {
        for (const uint32_t index : epathItems)
          messages += readAlone(kFunction, address, port, timeoutSeconds, items[index]);
      }
      // Tag reads go along the route as the device is set up, each packet as large as its
      // message may be.
      messages += readTagsCombined(tagSender(target, RequestEffect::kReads), adapter->address, adapter->port,
                                   tagReads, [&target] { return routedRequestLimit(target); });
    }
    const auto takeResult =
        [&](uint32_t i, const std::optional<std::uint8_t>& status, const std::vector<std::uint8_t>& answer,
            const std::optional<FailureKind>& failure, std::uint32_t failureEncapsulationStatus) {
          EtherNetIP_ReadItem& item = items[i];
          if (status) item.generalStatus = *status;
          if (!status) {
            logError(kFunction, "item " + std::to_string(i) + ": no answer");
            if (failure && !noAnswer) noAnswer.emplace(*failure, failureEncapsulationStatus);
          } else if (*status != 0) {
            logError(kFunction, "item " + std::to_string(i) + ": Error: 0x" + hexWithoutZeros(*status));
          } else if (item.output != nullptr) {
            item.result = copyOut(kFunction, answer, item.output, &item.outputSize) ? 1 : 0;
          }
        };
    for (std::size_t i = 0; epathCombined && i < epathItems.size(); ++i) {
      takeResult(epathItems[i], reads[i].status, reads[i].answer, reads[i].failure,
                 reads[i].failureEncapsulationStatus);
    }
    for (std::size_t i = 0; i < tagItems.size(); ++i) {
      takeResult(tagItems[i], tagReads[i].status, tagReads[i].answer, tagReads[i].failure,
                 tagReads[i].failureEncapsulationStatus);
    }
    // A tag refused as "Service not supported" goes again alone: in the automatic choice that
    // opens a connection, and the device is reached so from then on.
    for (std::size_t i = 0; i < tagItems.size(); ++i) {
      if (items[tagItems[i]].generalStatus != cip::kServiceNotSupported) continue;
      std::span<CombinedTagRead> again(&tagReads[i], 1);
      messages += readTagsCombined(tagSender(target, RequestEffect::kReads), adapter->address, adapter->port,
                                   again, [&target] { return routedRequestLimit(target); });
      items[tagItems[i]].generalStatus = -1;
      takeResult(tagItems[i], tagReads[i].status, tagReads[i].answer, tagReads[i].failure,
                 tagReads[i].failureEncapsulationStatus);
    }
    if (messagesSent != nullptr) *messagesSent = static_cast<uint32_t>(messages);
    return true;
  });
  // Items the device never answered (no answer in time, the connection closed or not made)
  // leave the exchange's failure as the thread's last outcome, so the caller need not ask them
  // again only to learn why.
  if (attempted && noAnswer) recordOutcome(noAnswer->first, noAnswer->second);
  return attempted;
}

// --- searches beyond the broadcast domain ---

int32_t EtherNetIP_DiscoverHost(const char* host, int32_t port, uint32_t timeoutSeconds, char* output,
                                uint32_t* outputSize) {
  std::vector<std::string> advertised;
  return writeDiscoveryText(
      "EtherNetIP_DiscoverHost", output, outputSize,
      [&](std::size_t&) {
        const std::uint16_t target = searchPort(port);
        std::string why;
        const auto address = UnicastDiscovery::resolveHost(host, &why);
        if (!address) throw EipError(why);
        std::vector<IdentityItem> items =
            UnicastDiscovery::askHost(*address, target, toMilliseconds(timeoutSeconds));
        advertised = UnicastDiscovery::readWhereAsked(items, *address, target);
        return items;
      },
      &advertised);
}

int32_t EtherNetIP_DiscoverRange(const char* firstAddress, const char* lastAddress, int32_t port,
                                 uint32_t timeoutSeconds, EtherNetIP_SearchProgress progress, void* context,
                                 char* output, uint32_t* outputSize) {
  static_assert(ETHERNETIP_MAX_RANGE_ADDRESSES == UnicastDiscovery::kMaxRangeAddresses);
  static_assert(ETHERNETIP_RANGE_REQUESTS_PER_SECOND == UnicastDiscovery::kSendsPerSecond);
  return writeDiscoveryText("EtherNetIP_DiscoverRange", output, outputSize, [&](std::size_t& notKept) {
    const std::uint16_t target = searchPort(port);
    UnicastDiscovery::Progress advance;
    if (progress != nullptr) {
      advance = [progress, context](std::uint32_t asked, std::uint32_t total) {
        return progress(asked, total, context) != 0;
      };
    }
    return UnicastDiscovery::searchRange(rangeEnd(firstAddress), rangeEnd(lastAddress), target,
                                         toMilliseconds(timeoutSeconds), advance, &notKept);
  });
}

/* A controller's tag list and structure templates. */

int32_t EtherNetIP_ListTags(const char* address, int32_t port, uint32_t timeoutSeconds, const char* program,
                            uint32_t startInstance, uint32_t flags, char* output, uint32_t* outputSize) {
  constexpr const char* kFunction = "EtherNetIP_ListTags";
  if (output == nullptr || outputSize == nullptr || (flags & ~uint32_t{ETHERNETIP_TAGS_SYSTEM}) != 0)
    return refuseArguments();
  return messageCall(kFunction, [&] {
    const RoutedTarget target{address, port, toMilliseconds(timeoutSeconds)};
    const BrowseAnswer answer =
        TagBrowsing::listTags(target, program != nullptr ? program : "", startInstance,
                              (flags & ETHERNETIP_TAGS_SYSTEM) != 0, *outputSize);
    if (answer.refusal) return answerData(kFunction, *answer.refusal).has_value();
    if (!answer.text) return refuseArguments() != 0;
    return copyOut(kFunction, std::vector<std::uint8_t>(answer.text->begin(), answer.text->end()), output,
                   outputSize);
  });
}

int32_t EtherNetIP_ReadTemplate(const char* address, int32_t port, uint32_t timeoutSeconds,
                                uint16_t templateId, char* output, uint32_t* outputSize) {
  constexpr const char* kFunction = "EtherNetIP_ReadTemplate";
  if (output == nullptr || outputSize == nullptr) return refuseArguments();
  return messageCall(kFunction, [&] {
    const RoutedTarget target{address, port, toMilliseconds(timeoutSeconds)};
    const BrowseAnswer answer = TagBrowsing::readTemplate(target, templateId, *outputSize);
    if (answer.refusal) return answerData(kFunction, *answer.refusal).has_value();
    const std::string text = answer.text.value_or(std::string());
    if (answer.tooLong) {
      logError(kFunction, "Buffer is too small for the template");
      recordOutcome(FailureKind::kAnswerTooLong);
      return false;
    }
    return copyOut(kFunction, std::vector<std::uint8_t>(text.begin(), text.end()), output, outputSize);
  });
}

}  // extern "C"
