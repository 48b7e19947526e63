// Test helper: libEtherNetIP.so loaded with dlopen from the bin folder and its functions bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eip/library/api/ethernetip_api.h"
#include "tools/simulator/device_simulator.h"

namespace quillmar::testing {

struct AccessLibrary : EtherNetIP_Functions {
  // Loaded once per test program and initialised; fails the test when it cannot be loaded.
  static const AccessLibrary& get();
};

// A loopback address of its own for each simulator of this process, so that the


std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values);
std::string hexOf(const std::vector<std::uint8_t>& bytes);

}  // namespace quillmar::testing
