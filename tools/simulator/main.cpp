// eip_simulator: runs one simulated EtherNet/IP adapter on loopback until interrupted.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "eip/library/codes/cip_codes.h"
#include "tools/simulator/device_simulator.h"

int main(int argc, char** argv) {
  using namespace quillmar::simulator;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      std::fputs(usageText().c_str(), stdout);
      return 0;
    }
  }
  SimulatorConfig config;
  config.udpPort = quillmar::cip::kEtherNetIpPort;
  config.tcpPort = quillmar::cip::kEtherNetIpPort;
  const std::string error = applyOptions(arguments, config);
  if (!error.empty()) {
    std::fprintf(stderr, "eip_simulator: %s\n%s", error.c_str(), usageText().c_str());
    return 2;
  }

  // Wait for the end signal synchronously instead of in a handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  DeviceSimulator simulator(config);
  const std::string startError = simulator.start();
  if (!startError.empty()) {
    std::fprintf(stderr, "eip_simulator: %s\n", startError.c_str());
    return 1;
  }
  // One line for whoever started us (tests read the ports from it).
  std::printf("eip_simulator listening address=%s tcp=%u udp=%u", simulator.address().c_str(),
              static_cast<unsigned>(simulator.tcpPort()), static_cast<unsigned>(simulator.udpPort()));
  if (simulator.ioAdapter()) std::printf(" io=%u", static_cast<unsigned>(simulator.ioAdapter()->port()));
  std::printf("\n");
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  simulator.stop();
  return 0;
}
