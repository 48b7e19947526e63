// The exported functions: argument checks, a session per call or per batch, results and log lines.
#include "eip/library/ethernetip_api.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "eip/library/cip_codes.h"
#include "eip/library/discovery_manager.h"
#include "eip/library/discovery_text.h"
#include "eip/library/eip_error.h"
#include "eip/library/ipv4_address.h"
#include "eip/library/logger.h"
#include "eip/library/message_router.h"
#include "eip/library/session.h"
#include "eip/library/session_batches.h"
#include "eip/library/tag_request.h"

using namespace quillmar::eip;
namespace cip = quillmar::cip;

namespace {

std::uint64_t toMilliseconds(std::uint32_t seconds) { return static_cast<std::uint64_t>(seconds) * 1000u; }

std::string hexWithoutZeros(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

void logError(const char* function, const std::string& text) {
  Logger::write(LogLevel::kError, std::string(function) + ": " + text);
}

// Copies a result into the caller's buffer under the in/out size contract.
bool copyOut(const char* function, const std::vector<std::uint8_t>& result, void* output, std::uint32_t* outputSize) {
  if (result.size() > *outputSize) {
    logError(function, "Buffer is too small. Required size: " + std::to_string(result.size()));
    return false;
  }
  if (!result.empty()) std::memcpy(output, result.data(), result.size());
  *outputSize = static_cast<std::uint32_t>(result.size());
  return true;
}

std::optional<std::vector<std::uint8_t>> answerData(const char* function, const MessageRouterResponse& response) {
  if (response.generalStatus != 0) {
    logError(function, "Error: 0x" + hexWithoutZeros(response.generalStatus));
    return std::nullopt;
  }
  return response.data;
}

// One explicit request on the calling thread's batch session for the address, opened here if
// the batch has none yet. Any failure drops the session: some adapters close the connection
// after a fault, and a session in an unknown state must not carry the next request.
std::optional<std::vector<std::uint8_t>> exchangeInBatch(SessionBatches::Batch& batch, const char* function,
                                                         const char* address, int32_t port, uint32_t timeoutSeconds,
                                                         EPathPacking packing, std::uint8_t service,
                                                         const EPath& path, std::span<const std::uint8_t> data) {
  try {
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

std::span<const std::uint8_t> callerData(const unsigned char* data, uint32_t length) {
  if (data == nullptr && length != 0) throw EipError("no data");
  if (length == 0) return {};
  return {data, length};
}

std::vector<std::uint8_t> routedTagRequest(const std::optional<std::vector<std::uint8_t>>& embedded) {
  if (!embedded) throw EipError("tag name longer than 255 bytes");
  return buildUnconnectedSendData(*embedded);
}

// A batch names its adapter as the message calls do; an address or port they would refuse
// cannot begin or end one.
std::optional<std::pair<std::uint32_t, std::uint16_t>> batchAdapter(const char* address, int32_t port) {
  const auto parsed = address != nullptr ? parseIpv4(address) : std::nullopt;
  if (!parsed || port < 0 || port > 0xFFFF) return std::nullopt;
  return std::pair{*parsed, static_cast<std::uint16_t>(port)};
}

}  // namespace

extern "C" {

int32_t EtherNetIP_Init(void) {
  Logger::setLevel(LogLevel::kOff);
  // POSIX sockets need no start-up; the Winsock start-up belongs here on Windows.
  return 1;
}

int32_t EtherNetIP_DeInit(void) { return 0; }

int32_t EtherNetIP_Discover(const char* broadcastAddress, int32_t port, uint32_t timeoutSeconds, char* output,
                            uint32_t* outputSize) {
  if (output == nullptr || outputSize == nullptr) return 0;
  std::string text;
  try {
    const std::vector<IdentityItem> items =
        DiscoveryManager(broadcastAddress, port, toMilliseconds(timeoutSeconds)).discover();
    for (const IdentityItem& item : items) {
      Logger::write(LogLevel::kInfo, "EtherNetIP_Discover: Discovered device: " + item.productName +
                                         " with address " + formatIpv4(item.address) + ":" +
                                         std::to_string(item.port));
    }
    text = formatDiscoveryText(items);
  } catch (...) {
    return 0;
  }
  if (text.size() > *outputSize) {
    Logger::write(LogLevel::kError,
                  "EtherNetIP_Discover: Buffer is too small. Required size: " + std::to_string(text.size()));
    return 0;
  }
  if (!text.empty()) std::memcpy(output, text.data(), text.size());
  *outputSize = static_cast<uint32_t>(text.size());
  return 1;
}

int32_t EtherNetIP_Read(const char* address, int32_t port, uint32_t timeoutSeconds, uint8_t service,
                        uint16_t classId, uint16_t instanceId, uint16_t attributeId, unsigned char* output,
                        uint32_t* outputSize) {
  constexpr const char* kFunction = "EtherNetIP_Read";
  if (output == nullptr || outputSize == nullptr) return 0;
  return guarded(kFunction, [&] {
    auto data = exchange(kFunction, address, port, timeoutSeconds, EPathPacking::kLogical16, service,
                         EPath{classId, instanceId, attributeId}, {});
    return data && copyOut(kFunction, *data, output, outputSize);
  });
}

int32_t EtherNetIP_Write(const char* address, int32_t port, uint32_t timeoutSeconds, uint8_t service,
                         uint16_t classId, uint16_t instanceId, uint16_t attributeId, const unsigned char* data,
                         uint32_t dataLength) {
  constexpr const char* kFunction = "EtherNetIP_Write";
  return guarded(kFunction, [&] {
    return exchange(kFunction, address, port, timeoutSeconds, EPathPacking::kLogical16, service,
                    EPath{classId, instanceId, attributeId}, callerData(data, dataLength))
        .has_value();
  });
}

int32_t EtherNetIP_ReadByTag(const char* address, int32_t port, uint32_t timeoutSeconds, const char* tagName,
                             uint16_t elementCount, unsigned char* output, uint32_t* outputSize) {
  constexpr const char* kFunction = "EtherNetIP_ReadByTag";
  if (output == nullptr || outputSize == nullptr || tagName == nullptr) return 0;
  return guarded(kFunction, [&] {
    const auto routed = routedTagRequest(buildReadTagRequest(tagName, elementCount));
    auto data = exchange(kFunction, address, port, timeoutSeconds, EPathPacking::kLogical8,
                         cip::kUnconnectedSend, kConnectionManagerPath, routed);
    return data && copyOut(kFunction, *data, output, outputSize);
  });
}

int32_t EtherNetIP_WriteByTag(const char* address, int32_t port, uint32_t timeoutSeconds, const char* tagName,
                              const unsigned char* data, uint32_t dataLength) {
  constexpr const char* kFunction = "EtherNetIP_WriteByTag";
  if (tagName == nullptr) return 0;
  return guarded(kFunction, [&] {
    const auto routed = routedTagRequest(buildWriteTagRequest(tagName, callerData(data, dataLength)));
    return exchange(kFunction, address, port, timeoutSeconds, EPathPacking::kLogical8, cip::kUnconnectedSend,
                    kConnectionManagerPath, routed)
        .has_value();
  });
}

int32_t EtherNetIP_BeginBatch(const char* address, int32_t port) {
  return guarded("EtherNetIP_BeginBatch", [&] {
    const auto adapter = batchAdapter(address, port);
    if (adapter) SessionBatches::ofThisThread().begin(adapter->first, adapter->second);
    return adapter.has_value();
  });
}

int32_t EtherNetIP_EndBatch(const char* address, int32_t port) {
  return guarded("EtherNetIP_EndBatch", [&] {
    const auto adapter = batchAdapter(address, port);
    return adapter && SessionBatches::ofThisThread().end(adapter->first, adapter->second);
  });
}

}  // extern "C"
