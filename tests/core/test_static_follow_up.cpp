// The follow-up of an addressed device against simulated devices on loopback: found there,
// switched to its stored configuration and read back; silent; refusing the change.
#include <gtest/gtest.h>

#include "core/commissioning/static_follow_up.h"
#include "eip/access_library.h"
#include "tests/common/loopback_devices.h"

namespace quillmar {
namespace {

struct Case {
  const char* name;
  bool device;    // a device answers at the address
  bool settable;  // its configuration control takes a Set
  std::vector<std::string> steps;
  bool kept;
};

TEST(StaticFollowUpTest, LooksForTheDeviceSwitchesItToStaticAndReadsItBack) {
  const Case cases[] = {
      {"switched", true, true, {"found", "static", "read back"}, true},
      {"silent", false, true, {"not found"}, false},
      {"refused", true, false, {"found", "static", "read back"}, false},
  };
  AccessLibrary library;
  ASSERT_NE(library.Load(testing::LibraryFolder()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint16_t port = testing::FreeUdpPort();
    const std::string address = testing::NextLoopbackAddress();
    std::unique_ptr<simulator::DeviceSimulator> device;
    if (c.device) {
      simulator::SimulatorConfig config;
      config.identity.productName = "Line 7 Adapter";
      simulator::CommissioningConfig commissioning;
      commissioning.settable = c.settable;
      config.commissioning = commissioning;
      device = testing::StartSimulator(config, address, port);
      ASSERT_TRUE(device);
    }
    FollowUpSetup setup;
    setup.discovery_port = port;
    setup.lookup_seconds = 2;
    std::vector<FollowUpStep> steps;
    const bool kept = FollowUpAssignedDevice(library, address, setup,
                                             [&](const FollowUpStep& step) { steps.push_back(step); });
    EXPECT_EQ(kept, c.kept);
    std::vector<std::string> names;
    for (const FollowUpStep& step : steps) names.push_back(FollowUpStepName(step.kind));
    EXPECT_EQ(names, c.steps);
    if (c.device) {
      EXPECT_EQ(steps[0].note, "Line 7 Adapter");
      EXPECT_EQ(steps[1].ok, c.settable) << steps[1].note;
      // The simulator keeps 192.168.1.10/24 via 192.168.1.1 as its stored configuration.
      EXPECT_EQ(steps[2].address, "192.168.1.10");
      EXPECT_EQ(steps[2].note,
                std::string("mask 255.255.255.0, gateway 192.168.1.1, configuration control ") +
                    (c.settable ? "static" : "BOOTP"));
    }
    if (!c.settable) {
      EXPECT_NE(steps[1].note.find("0x0E"), std::string::npos) << steps[1].note;
    }
  }
  library.Unload();
}

}  // namespace
}  // namespace quillmar
