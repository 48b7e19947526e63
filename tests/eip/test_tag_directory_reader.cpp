// The program's reading of a controller's tag lists: call after call until the list is whole, and a library
// without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eip/access_library.h"
#include "eip/device_identity.h"
#include "eip/tag_directory_reader.h"
#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"
#include "tools/simulator/device_simulator.h"

namespace quillmar {
namespace {

using testing::Wide;

TEST(TagDirectoryReader, AListLongerThanOneCallIsWalkedWholeInTheControllersOrder) {
  simulator::SimulatorConfig config;
  constexpr int kTags = 2500;  // some 150 KB of lines: three calls of 64 KiB
  for (int i = 0; i < kTags; ++i) {
    config.tags.push_back(*simulator::parseTagDescription(
        "Area" + std::to_string(i / 100) + "_Conveyor_Motor_" + std::to_string(i) + "_Speed:REAL"));
  }
  auto device = testing::StartSimulator(config);
  ASSERT_TRUE(device);
  AccessLibrary library;
  ASSERT_EQ(library.Load(testing::LibraryFolder()), 1);
  ASSERT_TRUE(library.OffersTagLists());
  DeviceIdentity record(&library);
  record.address = WideString(Wide(device->address()));
  record.port = device->tcpPort();
  TagDirectoryReader reader(library, record, 2);
  std::vector<SymbolRecord> seen;
  const ListingEnd end = reader.ListScope("", false, [&](const SymbolRecord& symbol) {
    seen.push_back(symbol);
    return true;
  });
  EXPECT_EQ(end.kind, ListingEnd::Kind::kComplete) << end.reason;
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kTags));
  for (int i = 0; i < kTags; ++i) {
    ASSERT_EQ(seen[i].name,
              "Area" + std::to_string(i / 100) + "_Conveyor_Motor_" + std::to_string(i) + "_Speed");
    ASSERT_LT(i == 0 ? 0u : seen[i - 1].instance, seen[i].instance);
  }
  // A visitor that has seen enough ends the walk.
  std::size_t counted = 0;
  reader.ListScope("", false, [&](const SymbolRecord&) { return ++counted < 10; });
  EXPECT_EQ(counted, 10u);
  library.Unload();
}

TEST(TagDirectoryReader, ALibraryWithoutTagListsSaysSoAndReadsNoTemplate) {
  AccessLibrary library;
  ASSERT_EQ(library.Load(Wide(QUILLMAR_SEVEN_EXPORTS_FOLDER)), 1);
  EXPECT_FALSE(library.OffersTagLists());
  DeviceIdentity record(&library);
  record.address = u"127.0.0.1";
  record.port = 1;
  TagDirectoryReader reader(library, record, 1);
  EXPECT_EQ(reader.ListScope("", false, [](const SymbolRecord&) { return true; }).kind,
            ListingEnd::Kind::kNotOffered);
  EXPECT_FALSE(reader.ReadTemplate(0x100));
  library.Unload();
}

}  // namespace
}  // namespace quillmar
