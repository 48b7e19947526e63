#include "tests/common/loopback_devices.h"

#include <cstdio>

#include <atomic>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "storage/file_system.h"
#include "text/wide_string.h"

namespace quillmar::testing {

std::uint16_t FreeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

std::u16string LibraryFolder() {
  const char* bin = std::getenv("QUILLMAR_BIN_DIR");
  if (bin == nullptr || bin[0] == '\0') return ExecutableFolder().str();
  std::string folder = bin;
  if (folder.back() != '/') folder.push_back('/');
  WideString wide;
  wide.FromNarrow(folder);
  return wide.str();
}

std::unique_ptr<simulator::DeviceSimulator> StartSimulator(simulator::SimulatorConfig config,
                                                           const std::string& address,
                                                           std::uint16_t discovery_port) {
  if (config.recordedPacketLimit == 0) config.recordedPacketLimit = kRecordedPacketLimit;
  config.bindAddress = address;
  config.udpPort = discovery_port;
  auto device = std::make_unique<simulator::DeviceSimulator>(config);
  const std::string error = device->start();
  EXPECT_EQ(error, "") << address;
  return device;
}

std::string NextLoopbackAddress() {
  static std::atomic<unsigned> counter{0};
  const unsigned pid = static_cast<unsigned>(getpid());
  const unsigned n = ++counter;
  char text[32];
  // 127.a.b.c with a and b from the process id and c counting up (1..254).
  std::snprintf(text, sizeof text, "127.%u.%u.%u", 1 + (pid >> 8) % 250, pid & 0xFF, 1 + (n - 1) % 254);
  return text;
}

std::unique_ptr<simulator::DeviceSimulator> StartSimulator(simulator::SimulatorConfig config) {
  if (config.recordedPacketLimit == 0) config.recordedPacketLimit = kRecordedPacketLimit;
  if (config.bindAddress == "127.0.0.1") config.bindAddress = NextLoopbackAddress();
  auto device = std::make_unique<simulator::DeviceSimulator>(std::move(config));
  const std::string error = device->start();
  EXPECT_EQ(error, "");
  return device;
}

}  // namespace quillmar::testing
