#include "tests/common/loopback_devices.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "support/file_system.h"
#include "support/wide_string.h"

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
  config.bindAddress = address;
  config.udpPort = discovery_port;
  auto device = std::make_unique<simulator::DeviceSimulator>(config);
  const std::string error = device->start();
  EXPECT_EQ(error, "") << address;
  return device;
}

}  // namespace quillmar::testing
