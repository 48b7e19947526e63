// Multicast T->O shared by an owner and a listen only connection: only inside a network namespace of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/common/loopback_devices.h"
#include "tests/eip_library/access_library.h"
#include "tests/eip_library/io_test_support.h"

namespace quillmar::testing {
namespace {

constexpr std::uint32_t kTimeout = 2;

// The CTest entry io_multicast_in_namespace starts this program inside `unshare --net` with a
// loopback made for multicast and says so in QUILLMAR_IO_NAMESPACE; anywhere else a group
// datagram could leave the machine, so these tests do not run.
class IoMulticast : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("QUILLMAR_IO_NAMESPACE") == nullptr) {
      GTEST_SKIP()
          << "multicast runs only inside its own network namespace (ctest -R io_multicast_in_namespace)";
    }
    ASSERT_NE(io.open, nullptr);
    device = StartSimulator(IoAdapterConfig(NextLoopbackAddress()));
  }
  void TearDown() override {
    for (const std::int32_t handle : open) io.close(handle, kTimeout);
  }
  std::int32_t openConnection(EtherNetIP_IoParameters parameters, EtherNetIP_Outcome& outcome) {
    parameters.multicast = 1;
    std::int32_t handle = 0;
    if (io.open(device->address().c_str(), device->tcpPort(), kTimeout, &parameters, &outcome, &handle) != 1)
      return 0;
    open.push_back(handle);
    return handle;
  }
  EtherNetIP_IoStatistics statistics(std::int32_t handle) {
    EtherNetIP_IoStatistics figures{};
    EXPECT_EQ(io.getStatistics(handle, &figures), 1);
    return figures;
  }

  const EtherNetIP_IoFunctions& io = IoLibrary();
  std::unique_ptr<simulator::DeviceSimulator> device;
  std::vector<std::int32_t> open;
  std::string ownerAddress = NextLoopbackAddress();
  std::string watcherAddress = NextLoopbackAddress();
};

TEST_F(IoMulticast, ListenOnlySharesTheOwnersGroupAndEndsWithIt) {
  EtherNetIP_Outcome outcome{};
  const std::int32_t owner =
      openConnection(IoParameters(EtherNetIP_IoExclusiveOwner, ownerAddress.c_str()), outcome);
  ASSERT_NE(owner, 0) << "kind " << outcome.kind << " status " << int(outcome.generalStatus);
  const std::int32_t watcher =
      openConnection(IoParameters(EtherNetIP_IoListenOnly, watcherAddress.c_str()), outcome);
  ASSERT_NE(watcher, 0) << "kind " << outcome.kind << " status " << int(outcome.generalStatus);

  const auto ownerFigures = statistics(owner);
  const auto watcherFigures = statistics(watcher);
  // One group from the 239.192.1.0 block, one connection id, seen by both.
  EXPECT_EQ(ownerFigures.t2oAddress >> 16, 0xEFC0u);
  EXPECT_EQ(watcherFigures.t2oAddress, ownerFigures.t2oAddress);
  EXPECT_EQ(watcherFigures.t2oConnectionId, ownerFigures.t2oConnectionId);

  // Both take the same packets: the same sequence number carries the same data.
  std::vector<unsigned char> ownerData(8), watcherData(8);
  EtherNetIP_IoPacket ownerPacket{}, watcherPacket{};
  ASSERT_EQ(io.receive(watcher, 1000, &watcherPacket, watcherData.data(), 8), 1);
  while (io.receive(owner, 1000, &ownerPacket, ownerData.data(), 8) == 1 &&
         ownerPacket.sequence < watcherPacket.sequence) {
  }
  EXPECT_EQ(ownerPacket.sequence, watcherPacket.sequence);
  EXPECT_EQ(ownerData, watcherData);

  // Without its owner the group's production stops and the listen only connection times out.
  EXPECT_EQ(io.close(owner, kTimeout), 1);
  std::erase(open, owner);
  bool timedOut = false;
  for (int i = 0; i < 200 && !timedOut; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    timedOut = statistics(watcher).state == EtherNetIP_IoStateTimedOut;
  }
  EXPECT_TRUE(timedOut);
}

TEST_F(IoMulticast, InputOnlyAndListenOnlyOfOneProcessShareItsSocket) {
  EtherNetIP_Outcome outcome{};
  const std::int32_t inputs =
      openConnection(IoParameters(EtherNetIP_IoInputOnly, ownerAddress.c_str()), outcome);
  ASSERT_NE(inputs, 0);
  const std::int32_t watcher =
      openConnection(IoParameters(EtherNetIP_IoListenOnly, ownerAddress.c_str()), outcome);
  ASSERT_NE(watcher, 0);
  EtherNetIP_IoPacket packet{};
  for (const std::int32_t handle : {inputs, watcher}) {
    for (int i = 0; i < 5; ++i) ASSERT_EQ(io.receive(handle, 1000, &packet, nullptr, 0), 1);
    EXPECT_EQ(statistics(handle).duplicated, 0u);
  }
}

}  // namespace
}  // namespace quillmar::testing
