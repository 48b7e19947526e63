// Marking the counters of a health reading that grew since the one before.
#include <gtest/gtest.h>

#include "core/commissioning/health_readings.h"

namespace quillmar {
namespace {

HealthValue Counter(const char* name, std::optional<std::uint64_t> number) {
  return {"Connection Manager", name, number, number ? std::to_string(*number) : "no answer", true, false};
}

std::vector<bool> Grown(const std::vector<HealthValue>& values) {
  std::vector<bool> grown;
  for (const HealthValue& value : values) grown.push_back(value.grew);
  return grown;
}

TEST(HealthReadingsTest, MarksWhatGrewSinceTheReadingBeforeAndNothingAtFirst) {
  HealthReadings readings;
  const HealthValue status{"Identity", "Status", std::nullopt, "0x0030", false, false};
  EXPECT_EQ(Grown(readings.Take({status, Counter("Open requests", 4), Counter("Connection time-outs", 3)})),
            (std::vector<bool>{false, false, false}));
  EXPECT_EQ(readings.grown(), 0u);
  EXPECT_EQ(Grown(readings.Take({status, Counter("Open requests", 9), Counter("Connection time-outs", 3)})),
            (std::vector<bool>{false, true, false}));
  EXPECT_EQ(readings.grown(), 1u);
  EXPECT_EQ(readings.count(), 2u);
  // A counter that went back (the device restarted) is not marked.
  EXPECT_EQ(Grown(readings.Take({Counter("Open requests", 2)})), (std::vector<bool>{false}));
}

TEST(HealthReadingsTest, ACounterMissingFromOneReadingShowsItsGrowthAtTheNext) {
  HealthReadings readings;
  readings.Take({Counter("Open requests", 4)});
  EXPECT_EQ(Grown(readings.Take({Counter("Open requests", std::nullopt)})), (std::vector<bool>{false}));
  EXPECT_EQ(Grown(readings.Take({Counter("Open requests", 6)})), (std::vector<bool>{true}));
}

}  // namespace
}  // namespace quillmar
