// Simulated devices on loopback for tests that go through the real access library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/simulator/device_simulator.h"

namespace quillmar::testing {

// A UDP port that is free on loopback right now, for the simulators of one test.
std::uint16_t FreeUdpPort();

// The folder holding libEtherNetIP.so (with a trailing "/"): QUILLMAR_BIN_DIR when set, else
// the folder of the test program, which the build puts beside the library.
std::u16string LibraryFolder();

// The simulators started here keep a record of what they receive (the newest this many
// packets) unless the config names another limit; tests look at it.
inline constexpr std::size_t kRecordedPacketLimit = 100000;

// Starts a simulator bound to `address` answering discovery on `discovery_port`; the
// config's other fields are kept. Fails the current test when it cannot start.
std::unique_ptr<simulator::DeviceSimulator> StartSimulator(simulator::SimulatorConfig config,
                                                           const std::string& address,
                                                           std::uint16_t discovery_port);

// A loopback address of its own for each call (127.a.b.c from the process id and a counter),
// so that simulators of tests running side by side never share one.
std::string NextLoopbackAddress();

// Starts a simulator as configured; one left on the default 127.0.0.1 gets an address from
// NextLoopbackAddress(). Fails the current test when it cannot start.
std::unique_ptr<simulator::DeviceSimulator> StartSimulator(simulator::SimulatorConfig config);

}  // namespace quillmar::testing
