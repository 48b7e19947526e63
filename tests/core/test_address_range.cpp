// The texts of searches beyond the broadcast: address ranges, hosts and the list of added
// devices as the settings keep it.
#include <gtest/gtest.h>

#include "core/address_range.h"
#include "core/main_settings.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

using testing::TempFolder;
using testing::Wide;

// Checks how search ranges, host texts and the added-device list are read, and what of them
// survives the settings file. The first two tests run tables of texts, where a null expected value
// marks a text that must be refused. The list test builds on the host rules, adding the default
// port and dropping repeats. The last test saves and loads MainSettings through an INI file, then
// puts bad values into that file to show that loading applies the same rules.
TEST(AddressRangeTest, RangeTexts) {
  struct Case {
    const char* text;
    RangeProblem problem;
    // The loop looks only at this field to decide whether a range is expected, so a refused row
    // must leave it null.
    const char* first;
    const char* last;
  } cases[] = {
      {"192.168.1.10-192.168.1.60", RangeProblem::kNone, "192.168.1.10", "192.168.1.60"},
      {" 10.0.0.1 - 10.0.0.1 ", RangeProblem::kNone, "10.0.0.1", "10.0.0.1"},
      {"10.0.0.255-10.0.1.2", RangeProblem::kNone, "10.0.0.255", "10.0.1.2"},  // across an octet
      {"172.16.5.9", RangeProblem::kNone, "172.16.5.9", "172.16.5.9"},
      {"192.168.1.0/24", RangeProblem::kNone, "192.168.1.0", "192.168.1.255"},
      {"192.168.1.77/24", RangeProblem::kNone, "192.168.1.0", "192.168.1.255"},  // host bits ignored
      {"10.0.4.0/20", RangeProblem::kNone, "10.0.0.0", "10.0.15.255"},           // exactly 4096
      {"10.0.0.7/32", RangeProblem::kNone, "10.0.0.7", "10.0.0.7"},
      {"10.0.0.0-10.0.15.255", RangeProblem::kNone, "10.0.0.0", "10.0.15.255"},  // 4096
      {"10.0.0.0-10.0.16.0", RangeProblem::kTooLarge, nullptr, nullptr},         // 4097
      {"10.0.0.0/19", RangeProblem::kTooLarge, nullptr, nullptr},
      {"0.0.0.0/0", RangeProblem::kTooLarge, nullptr, nullptr},
      {"192.168.1.60-192.168.1.10", RangeProblem::kReversed, nullptr, nullptr},
      {"", RangeProblem::kEmpty, nullptr, nullptr},
      {"   ", RangeProblem::kEmpty, nullptr, nullptr},
      {"192.168.1.0/33", RangeProblem::kNotARange, nullptr, nullptr},
      {"192.168.1.0/", RangeProblem::kNotARange, nullptr, nullptr},
      {"192.168.1.0/-1", RangeProblem::kNotARange, nullptr, nullptr},
      {"192.168.1-192.168.2", RangeProblem::kNotARange, nullptr, nullptr},
      {"192.168.1.1-", RangeProblem::kNotARange, nullptr, nullptr},
      {"256.1.1.1", RangeProblem::kNotARange, nullptr, nullptr},
      {"plc.example-plc2.example", RangeProblem::kNotARange, nullptr, nullptr},
      {"1.2.3.4-5.6.7.8-9.9.9.9", RangeProblem::kNotARange, nullptr, nullptr},
      {"1.2.3.4/24/8", RangeProblem::kNotARange, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const RangeReading reading = ParseAddressRange(c.text);
    EXPECT_EQ(reading.problem, c.problem);
    // A mismatch here ends the whole test, so later rows do not run. It also guards the
    // dereference below.
    ASSERT_EQ(reading.range.has_value(), c.first != nullptr);
    if (!reading.range) continue;
    EXPECT_EQ(FormatIpv4(reading.range->first), c.first);
    EXPECT_EQ(FormatIpv4(reading.range->last), c.last);
  }
  EXPECT_EQ(MaxSearchRangeAddresses(), 4096u);
}

TEST(AddressRangeTest, HostTexts) {
  struct Case {
    const char* text;
    const char* host;  // null: refused
    // Rows without a port in the text expect the default given to the parser, 44818. The 0 in
    // refused rows is not compared.
    std::uint16_t port;
  } cases[] = {
      {"192.168.1.10", "192.168.1.10", 44818},
      {"192.168.1.10:2222", "192.168.1.10", 2222},
      {" plc-7.line2.example ", "plc-7.line2.example", 44818},
      {"plc:65535", "plc", 65535},
      {"plc:0", nullptr, 0},
      {"plc:65536", nullptr, 0},
      {"plc:", nullptr, 0},
      {":44818", nullptr, 0},
      {"", nullptr, 0},
      {"plc one", nullptr, 0},
      {"plc;rm -rf", nullptr, 0},
      {"fe80::1", nullptr, 0},
      {"-plc", nullptr, 0},
      {"plc:12 34", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = ParseHostAndPort(c.text, 44818);
    ASSERT_EQ(parsed.has_value(), c.host != nullptr);
    if (!parsed) continue;
    EXPECT_EQ(parsed->host, c.host);
    EXPECT_EQ(parsed->port, c.port);
  }
  // 253 characters is the longest host accepted; one more is refused.
  EXPECT_FALSE(ParseHostAndPort(std::string(254, 'a'), 44818));
  EXPECT_TRUE(ParseHostAndPort(std::string(253, 'a'), 44818));
}

TEST(AddressRangeTest, TheAddedDeviceListDropsWhatDoesNotReadAndRepeats) {
  const auto devices = ReadAddedDevices("10.0.0.5:44818;bad host;plc.example;10.0.0.5;;10.0.0.5:2222", 44818);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(AddedDevicesText(devices), "10.0.0.5:44818;plc.example:44818;10.0.0.5:2222");
  // A list that is too long is cut to the limit, not refused. All 100 addresses differ, so
  // dropping repeats cannot explain the smaller count.
  std::string many;
  for (int i = 0; i < 100; ++i) many += "10.0.1." + std::to_string(i) + ";";
  EXPECT_EQ(ReadAddedDevices(many, 44818).size(), kMaxAddedDevices);
}

TEST(AddressRangeTest, SettingsKeepARangeAndTheAddedDevicesAndDropWhatNoLongerReads) {
  TempFolder folder;
  const auto file = folder / "Quillmar.ini";
  // Each step opens a new store and closes it again, so values travel through the file. The
  // assertion inside leaves only this lambda: if opening fails, the step is skipped and the test
  // goes on.
  const auto reopen = [&](const std::function<void(SettingsStore&)>& use) {
    SettingsStore store;
    ASSERT_EQ(store.Open(SettingsStore::kIniFile, 0, u"", Wide(file.string())), 1);
    use(store);
    store.Close();
  };
  MainSettings written;
  EXPECT_TRUE(written.search_range.IsEmpty());
  EXPECT_TRUE(written.added_devices.IsEmpty());
  written.search_range = WideString(u"10.0.4.0/22");
  written.added_devices = WideString(u"plc.example:44818;10.0.0.9:2222");
  reopen([&](SettingsStore& store) { written.Save(store); });
  // A fresh object starts with both texts empty, so what it holds after loading came from the
  // store.
  MainSettings read;
  reopen([&](SettingsStore& store) { read.Load(store, 0); });
  EXPECT_EQ(read.search_range, u"10.0.4.0/22");
  EXPECT_EQ(read.added_devices, u"plc.example:44818;10.0.0.9:2222");

  // Edited by hand: a range the search would refuse becomes the broadcast search, and
  // entries that do not read are dropped.
  reopen([&](SettingsStore& store) {
    // A /8 spans 2^24 = 16777216 addresses, far above the limit of 4096.
    store.WriteString(u"SearchRange", u"10.0.0.0/8");
    store.WriteString(u"AddedDevices", u"plc.example;not a host;10.0.0.9:99999");
  });
  MainSettings edited;
  reopen([&](SettingsStore& store) { edited.Load(store, 0); });
  EXPECT_TRUE(edited.search_range.IsEmpty());
  // The bare host gains the default port. The port 99999 is above 65535, which drops its whole
  // entry instead of falling back to the default.
  EXPECT_EQ(edited.added_devices, u"plc.example:44818");
}

}  // namespace
}  // namespace quillmar
