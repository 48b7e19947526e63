// Test helper: the class 1 I/O exports of the loaded access library, and an adapter simulator that offers
// I/O.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "eip/library/api/ethernetip_io.h"
#include "tools/simulator/device_simulator.h"

namespace quillmar::testing {

// The six I/O functions, bound all or none from the same library the other tests load.
const EtherNetIP_IoFunctions& IoLibrary();

// Assemblies: 100 inputs (8 bytes, counting), 101 inputs showing the outputs applied, 150
// outputs (4 bytes), 151 configuration (2 bytes), heartbeats 198 (input only) and 199
// (listen only). Points: owner 150/100, input only 198/100, listen only 199/100, input only 198/101.
simulator::SimulatorConfig IoAdapterConfig(const std::string& address);

// Parameters for the adapter above: kind with its O->T point, 8 input bytes of 100, 10 ms;
// localAddress must outlive the call that uses them.
EtherNetIP_IoParameters IoParameters(std::int32_t kind, const char* localAddress);

}  // namespace quillmar::testing
