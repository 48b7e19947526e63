// The exported class 1 I/O functions: argument checks, Forward Open, the connection's handle, close.
#include <algorithm>
#include <cstring>

#include "eip/library/access/eip_error.h"
#include "eip/library/access/io_connection_table.h"
#include "eip/library/api/ethernetip_io.h"
#include "endpoint/ipv4_endpoint.h"

using namespace quillmar::eip;

namespace {

constexpr std::uint32_t kLongestConfigData = 510;

void fail(EtherNetIP_Outcome* outcome, FailureKind kind, std::uint32_t encapsulationStatus = 0) {
  if (!outcome) return;
  *outcome = EtherNetIP_Outcome{};
  outcome->kind = static_cast<std::int32_t>(kind);
  outcome->encapsulationStatus = encapsulationStatus;
}

bool validParameters(const EtherNetIP_IoParameters& p) {
  const bool knownType = p.connectionType == EtherNetIP_IoExclusiveOwner ||
                         p.connectionType == EtherNetIP_IoInputOnly ||
                         p.connectionType == EtherNetIP_IoListenOnly;
  return knownType && p.t2oInstance != 0 && p.o2tInstance != 0 && p.o2tRpiMicroseconds > 0 &&
         p.t2oRpiMicroseconds > 0 && p.configDataLength <= kLongestConfigData &&
         (p.configDataLength == 0 || p.configData != nullptr) && p.timeoutMultiplier <= 7;
}

}  // namespace

extern "C" {

QUILLMAR_EIP_EXPORT int32_t EtherNetIP_IoOpen(const char* address, int32_t port, uint32_t timeoutSeconds,
                                              const EtherNetIP_IoParameters* parameters,
                                              EtherNetIP_Outcome* outcome, int32_t* connection) {
  if (!address || !parameters || !connection || !quillmar::ParseIpv4(address) ||
      !validParameters(*parameters) || port < 0 || port > 0xFFFF) {
    fail(outcome, FailureKind::kBadArguments);
    return 0;
  }
  std::uint32_t localAddress = 0;
  if (parameters->localAddress && parameters->localAddress[0] != '\0') {
    const auto parsed = quillmar::ParseIpv4(parameters->localAddress);
    if (!parsed) {
      fail(outcome, FailureKind::kBadArguments);
      return 0;
    }
    localAddress = *parsed;
  }
  const std::uint16_t localPort = parameters->localPort != 0 ? parameters->localPort : kIoUdpPort;
  try {
    // The socket first: a port already taken fails before the device gives us a connection.
    auto endpoint = IoEndpoint::obtain(localAddress, localPort);
    IoForwardOpenExchange::Refusal refusal;
    auto opened =
        IoForwardOpenExchange::open(address, port, static_cast<std::uint64_t>(timeoutSeconds) * 1000,
                                    *parameters, localAddress, endpoint->port(), refusal);
    if (!opened) {
      if (outcome) {
        fail(outcome, FailureKind::kCipStatus);
        outcome->generalStatus = refusal.generalStatus;
        const std::size_t count =
            std::min<std::size_t>(refusal.extended.size(), ETHERNETIP_MAX_EXTENDED_STATUS);
        outcome->extendedCount = static_cast<std::uint8_t>(count);
        std::copy_n(refusal.extended.begin(), count, outcome->extended);
      }
      return 0;
    }
    if (opened->setup.multicast) {
      endpoint->joinGroup(opened->setup.t2oAddress, opened->setup.t2oPort, opened->interfaceAddress);
    } else {
      opened->setup.t2oPort = endpoint->port();
    }
    auto state = std::make_shared<IoConnection>(opened->setup);
    IoConnectionTable::Entry entry{.connection = state, .endpoint = endpoint, .ticket = opened->ticket};
    const std::int32_t handle = IoConnectionTable::shared().add(entry);
    if (handle == 0) {
      closeIoConnection(std::move(entry), static_cast<std::uint64_t>(timeoutSeconds) * 1000);
      fail(outcome, FailureKind::kBadArguments);
      return 0;
    }
    endpoint->add(state);
    *connection = handle;
    fail(outcome, static_cast<FailureKind>(EtherNetIP_OutcomeSuccess));
    return 1;
  } catch (const EipError& error) {
    fail(outcome, error.kind(), error.encapsulationStatus());
    return 0;
  } catch (...) {
    fail(outcome, FailureKind::kNoConnection);
    return 0;
  }
}

QUILLMAR_EIP_EXPORT int32_t EtherNetIP_IoSetOutput(int32_t connection, const unsigned char* data,
                                                   uint32_t length) {
  auto state = IoConnectionTable::shared().find(connection);
  if (!state || (length > 0 && !data)) return 0;
  return state->setOutput({data, length}) ? 1 : 0;
}

QUILLMAR_EIP_EXPORT int32_t EtherNetIP_IoSetRun(int32_t connection, int32_t run) {
  auto state = IoConnectionTable::shared().find(connection);
  return state && state->setRun(run != 0) ? 1 : 0;
}

QUILLMAR_EIP_EXPORT int32_t EtherNetIP_IoReceive(int32_t connection, uint32_t timeoutMilliseconds,
                                                 EtherNetIP_IoPacket* packet, unsigned char* data,
                                                 uint32_t capacity) {
  auto state = IoConnectionTable::shared().find(connection);
  if (!state || !packet) return 0;
  try {
    return state->receive(timeoutMilliseconds, *packet, data, capacity) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

QUILLMAR_EIP_EXPORT int32_t EtherNetIP_IoGetStatistics(int32_t connection,
                                                       EtherNetIP_IoStatistics* statistics) {
  auto state = IoConnectionTable::shared().find(connection);
  if (!state || !statistics) return 0;
  *statistics = state->statistics();
  return 1;
}

QUILLMAR_EIP_EXPORT int32_t EtherNetIP_IoClose(int32_t connection, uint32_t timeoutSeconds) {
  auto entry = IoConnectionTable::shared().take(connection);
  if (!entry) return 0;
  try {
    return closeIoConnection(std::move(*entry), static_cast<std::uint64_t>(timeoutSeconds) * 1000) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
