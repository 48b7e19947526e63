// The route and messaging kept per device: the stored entries (old and new), routes and bounds.
#include <gtest/gtest.h>

#include <string>

#include "core/device_reach_book.h"
#include "core/device_search_state.h"

namespace quillmar {
namespace {

TEST(DeviceReachBook, EntriesOfEveryFormReadAndWriteBack) {
  const struct {
    const char* stored;
    bool reads;
    const char* host;
    unsigned port;
    const char* route;
    ReachMessaging messaging;
    const char* written;
  } cases[] = {
      // Entries of versions without a reach read as the default and are written as they were.
      {"10.0.0.5:2222", true, "10.0.0.5", 2222, "", ReachMessaging::kOptions, "10.0.0.5:2222"},
      {"plc-7", true, "plc-7", 44818, "", ReachMessaging::kOptions, "plc-7:44818"},
      {"10.0.0.5:44818|1,3|connected", true, "10.0.0.5", 44818, "1,3", ReachMessaging::kConnected,
       "10.0.0.5:44818|1,3|connected"},
      {"10.0.0.5|none|unconnected", true, "10.0.0.5", 44818, "none", ReachMessaging::kUnconnected,
       "10.0.0.5:44818|none|unconnected"},
      {"10.0.0.5:1|2,10.1.2.3,1,0|", true, "10.0.0.5", 1, "2,10.1.2.3,1,0", ReachMessaging::kOptions,
       "10.0.0.5:1|2,10.1.2.3,1,0|"},
      {"10.0.0.5:1||auto", true, "10.0.0.5", 1, "", ReachMessaging::kAutomatic, "10.0.0.5:1||auto"},
      // A reach with both parts empty is the default: written without them.
      {"10.0.0.5:1||", true, "10.0.0.5", 1, "", ReachMessaging::kOptions, "10.0.0.5:1"},
      // Broken entries do not read.
      {"10.0.0.5:1|1,3", false, "", 0, "", ReachMessaging::kOptions, ""},
      {"10.0.0.5:1|1,3|sometimes", false, "", 0, "", ReachMessaging::kOptions, ""},
      {"10.0.0.5:1|1|auto", false, "", 0, "", ReachMessaging::kOptions, ""},
      {"10.0.0.5:1|0,3|auto", false, "", 0, "", ReachMessaging::kOptions, ""},
      {"10.0.0.5:1|1,3|auto|x", false, "", 0, "", ReachMessaging::kOptions, ""},
      {"bad host|1,3|auto", false, "", 0, "", ReachMessaging::kOptions, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const auto entry = ParseDeviceReachEntry(c.stored, 44818);
    ASSERT_EQ(entry.has_value(), c.reads);
    if (!entry) continue;
    EXPECT_EQ(entry->host.host, c.host);
    EXPECT_EQ(entry->host.port, c.port);
    EXPECT_EQ(entry->reach.route, c.route);
    EXPECT_EQ(entry->reach.messaging, c.messaging);
    EXPECT_EQ(DeviceReachEntryText(*entry), c.written);
  }
}

TEST(DeviceReachBook, RoutesTakeOnlyPortLinkPairsOrNone) {
  const struct {
    const char* typed;
    const char* taken;  // null: refused
  } cases[] = {
      {"", ""},
      {"  ", ""},
      {"none", "none"},
      {" 1, 3 ", "1,3"},
      {"2,10.1.2.3,1,0", "2,10.1.2.3,1,0"},
      {"65535,1", "65535,1"},
      {"65536,1", nullptr},
      {"1", nullptr},
      {"1,", nullptr},
      {",3", nullptr},
      {"1,3|x", nullptr},  // a separator of the stored text
      {"1,3;x", nullptr},
      {"1,a b", nullptr},
      {"NONE", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto route = ParseRouteText(c.typed);
    ASSERT_EQ(route.has_value(), c.taken != nullptr);
    if (route) {
      EXPECT_EQ(*route, c.taken);
    }
  }
  // Four hops with long link addresses fit; a longer route does not.
  const std::string four = "2,100.100.100.100,2,100.100.100.100,2,100.100.100.100,1,0";
  EXPECT_TRUE(ParseRouteText(four));
  EXPECT_FALSE(ParseRouteText(four + ",2,100.100.100.100"));
}

TEST(DeviceReachBook, ListsDropBrokenEntriesAndRepeatsAndStopAtTheLimit) {
  EXPECT_EQ(DeviceReachListText(ReadDeviceReachList("a:1|1,3|connected;bad|x;a:1;b:2||unconnected", 44818)),
            "a:1|1,3|connected;b:2||unconnected");
  std::string many;
  for (int i = 0; i < 70; ++i) many += "h" + std::to_string(i) + ":1|1,3|auto;";
  EXPECT_EQ(ReadDeviceReachList(many, 44818).size(), kMaxAddedDevices);
}

TEST(DeviceReachBook, TheSearchStateKeepsAnAddedDevicesReachWithItAndAFoundOnesApart) {
  DeviceSearchState search;
  search.LoadAdded(u"10.0.0.5:44818|1,3|connected;plc-7:2222");
  search.LoadFoundReach(u"10.0.0.9:44818||unconnected;10.0.0.5:44818|1,9|auto");
  EXPECT_EQ(search.added().size(), 2u);
  const DeviceReachChoice connected{"1,3", ReachMessaging::kConnected};
  EXPECT_EQ(search.ReachOf({"10.0.0.5", 44818}), connected);  // the added device's own comes first
  EXPECT_EQ(search.ReachOf({"10.0.0.9", 44818}).messaging, ReachMessaging::kUnconnected);
  EXPECT_TRUE(search.ReachOf({"10.0.0.1", 44818}).IsDefault());

  // A found device's choice is kept apart, a default one leaves no entry.
  EXPECT_TRUE(search.SetReach({"10.0.0.9", 44818}, {"none", ReachMessaging::kConnected}));
  EXPECT_TRUE(search.SetReach({"plc-7", 2222}, {"1,1", ReachMessaging::kOptions}));
  EXPECT_EQ(search.AddedText(), u"10.0.0.5:44818|1,3|connected;plc-7:2222|1,1|");
  EXPECT_TRUE(search.SetReach({"10.0.0.9", 44818}, {}));
  EXPECT_EQ(search.FoundReachText(), u"10.0.0.5:44818|1,9|auto");

  // A device added later takes its reach from the add; the found entry goes.
  search.KeepAdded({"10.0.0.9", 44818}, {"1,4", ReachMessaging::kAutomatic});
  search.KeepAdded({"10.0.0.5", 44818}, {"1,3", ReachMessaging::kConnected});
  EXPECT_EQ(search.FoundReachText(), u"");
  EXPECT_EQ(search.ReachOf({"10.0.0.9", 44818}).route, "1,4");

  // At most 64 found devices keep one.
  DeviceSearchState full;
  for (unsigned i = 0; i < kMaxAddedDevices; ++i)
    ASSERT_TRUE(full.SetReach({"h" + std::to_string(i), 1}, {"1,3", ReachMessaging::kConnected}));
  EXPECT_FALSE(full.SetReach({"one-more", 1}, {"1,3", ReachMessaging::kConnected}));
  EXPECT_TRUE(full.SetReach({"h0", 1}, {"1,4", ReachMessaging::kConnected}));  // a known one still changes
}

}  // namespace
}  // namespace quillmar
