// What the library remembers about adapters that do or do not close after UnRegisterSession.
#include "eip/library/access/peer_close_habits.h"

#include <gtest/gtest.h>

#include "tests/eip_library/access_library.h"

namespace quillmar::testing {
namespace {

using eip::PeerCloseHabits;
using namespace std::chrono_literals;

constexpr std::uint32_t kAdapter = 0x7F000102;

TEST(PeerCloseHabitsTest, WaitsUnlessTheAdapterRecentlyDidNotClose) {
  PeerCloseHabits habits;
  const auto start = PeerCloseHabits::Clock::time_point{} + 1h;
  EXPECT_TRUE(habits.shouldWaitForClose(kAdapter, 44818, start));  // not known yet

  habits.remember(kAdapter, 44818, false, start);
  EXPECT_FALSE(habits.shouldWaitForClose(kAdapter, 44818, start + 59s));
  EXPECT_TRUE(habits.shouldWaitForClose(kAdapter, 44819, start));        // another port, another adapter
  EXPECT_TRUE(habits.shouldWaitForClose(kAdapter + 1, 44818, start));    // another address
  EXPECT_TRUE(habits.shouldWaitForClose(kAdapter, 44818, start + 60s));  // learnt afresh after a while

  habits.remember(kAdapter, 44818, true, start + 60s);
  EXPECT_TRUE(habits.shouldWaitForClose(kAdapter, 44818, start + 61s));
}

TEST(PeerCloseHabitsTest, ForgetsTheOldestAdapterWhenFull) {
  PeerCloseHabits habits;
  const auto start = PeerCloseHabits::Clock::time_point{} + 1h;
  for (std::uint32_t i = 0; i < PeerCloseHabits::kCapacity; ++i) {
    habits.remember(kAdapter + i, 44818, false, start + std::chrono::milliseconds(i));
  }
  habits.remember(kAdapter, 44818, false, start + 1s);  // known already: nothing forgotten
  EXPECT_EQ(habits.size(), PeerCloseHabits::kCapacity);
  habits.remember(0x0A000001, 44818, false, start + 2s);
  EXPECT_EQ(habits.size(), PeerCloseHabits::kCapacity);
  EXPECT_TRUE(habits.shouldWaitForClose(kAdapter + 1, 44818, start + 2s));  // learnt longest ago
  EXPECT_FALSE(habits.shouldWaitForClose(kAdapter, 44818, start + 2s));
  EXPECT_FALSE(habits.shouldWaitForClose(0x0A000001, 44818, start + 2s));
}

}  // namespace
}  // namespace quillmar::testing
