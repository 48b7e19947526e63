// Class 1 timing on loopback: packets received against packets expected over 10 s at RPI 10 ms
// and 2 ms, with the interval figures (p99 of the deviation from the RPI), through the access
// library against the simulated adapter. Run by hand: build/bin/bench_io_timing [seconds].
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "eip/library/api/ethernetip_io.h"
#include "tools/simulator/device_simulator.h"

namespace {

using quillmar::simulator::DeviceSimulator;
using quillmar::simulator::SimulatorConfig;

bool bind(EtherNetIP_IoFunctions& io) {
  const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  void* handle = dlopen((folder / "libEtherNetIP.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  auto init = reinterpret_cast<EtherNetIP_InitFunction>(dlsym(handle, "EtherNetIP_Init"));
  return init && init() == 1 && EtherNetIP_BindIoFunctions(dlsym, handle, &io) == 1;
}

void measure(const EtherNetIP_IoFunctions& io, std::uint32_t rpiMicroseconds, double seconds) {
  SimulatorConfig config;
  config.bindAddress = "127.38.1.1";
  const std::vector<std::string> options = {
      "--assembly",     "100:32", "--assembly", "150:16", "--connection-point", "exclusive-owner:150:100",
      "--moving-input", "100"};
  if (!quillmar::simulator::applyOptions(options, config).empty()) return;
  DeviceSimulator device(config);
  if (!device.start().empty()) {
    std::printf("the simulated adapter did not start\n");
    return;
  }
  EtherNetIP_IoParameters p{};
  p.connectionType = EtherNetIP_IoExclusiveOwner;
  p.o2tInstance = 150;
  p.o2tSize = 16;
  p.t2oInstance = 100;
  p.t2oSize = 32;
  p.o2tRpiMicroseconds = p.t2oRpiMicroseconds = rpiMicroseconds;
  p.timeoutMultiplier = 2;
  p.localAddress = "127.38.1.2";
  EtherNetIP_Outcome outcome{};
  std::int32_t handle = 0;
  if (io.open(device.address().c_str(), device.tcpPort(), 2, &p, &outcome, &handle) != 1) {
    std::printf("open failed: kind %d status 0x%02X\n", outcome.kind, outcome.generalStatus);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  EtherNetIP_IoPacket packet{};
  while (std::chrono::steady_clock::now() < end) io.receive(handle, 50, &packet, nullptr, 0);
  EtherNetIP_IoStatistics f{};
  io.getStatistics(handle, &f);
  const auto adapter = device.ioAdapter()->view();
  io.close(handle, 2);
  const double expected = seconds * 1e6 / rpiMicroseconds;
  std::printf(
      "RPI %5.1f ms, %.0f s: T->O received %llu of %.0f expected (%.2f %%), lost %llu, duplicated %llu, out "
      "of "
      "order %llu; interval mean %.4f min %.3f max %.3f ms, p99 deviation %.3f ms; O->T taken by the adapter "
      "%llu "
      "(sent %llu)\n",
      rpiMicroseconds / 1000.0, seconds, static_cast<unsigned long long>(f.packetsReceived), expected,
      100.0 * static_cast<double>(f.packetsReceived) / expected, static_cast<unsigned long long>(f.lost),
      static_cast<unsigned long long>(f.duplicated), static_cast<unsigned long long>(f.outOfOrder),
      f.intervalMeanMilliseconds, f.intervalMinMilliseconds, f.intervalMaxMilliseconds,
      f.deviationP99Milliseconds, static_cast<unsigned long long>(adapter.o2tPacketsAccepted),
      static_cast<unsigned long long>(f.packetsSent));
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  EtherNetIP_IoFunctions io{};
  if (!bind(io)) {
    std::printf("the access library offers no class 1 I/O\n");
    return 1;
  }
  for (const std::uint32_t rpi : {10000u, 2000u}) measure(io, rpi, seconds > 0 ? seconds : 10.0);
  return 0;
}
