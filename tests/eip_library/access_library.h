// Test helper: libEtherNetIP.so loaded with dlopen from the bin folder and its functions bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eip/library/ethernetip_api.h"
#include "tools/simulator/device_simulator.h"

namespace quillmar::testing {

struct AccessLibrary {
  EtherNetIP_InitFunction init = nullptr;
  EtherNetIP_DeInitFunction deInit = nullptr;
  EtherNetIP_DiscoverFunction discover = nullptr;
  EtherNetIP_ReadFunction read = nullptr;
  EtherNetIP_WriteFunction write = nullptr;
  EtherNetIP_ReadByTagFunction readByTag = nullptr;
  EtherNetIP_WriteByTagFunction writeByTag = nullptr;
  EtherNetIP_BeginBatchFunction beginBatch = nullptr;
  EtherNetIP_EndBatchFunction endBatch = nullptr;
  // Why a call failed, and the packet trace.
  EtherNetIP_GetLastOutcomeFunction getLastOutcome = nullptr;
  EtherNetIP_SetTraceCallbackFunction setTraceCallback = nullptr;
  EtherNetIP_ReadMultipleFunction readMultiple = nullptr;

  // Loaded once per test program and initialised; fails the test when it cannot be loaded.
  static const AccessLibrary& get();
};

// A loopback address of its own for each simulator of this process, so that the


std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values);
std::string hexOf(const std::vector<std::uint8_t>& bytes);

}  // namespace quillmar::testing
