// The program's settings table: values read through their rows, and what a value that breaks its row reads
// as.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/setting_table.h"
#include "storage/settings_store.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

using testing::TempFolder;
using testing::Wide;

class SettingTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(store_.Open(SettingsStore::kIniFile, 0, u"", Wide(file_.string())), 1); }
  // Writes the text as the value's stored form, as a hand-edited file holds it.
  void Store(std::u16string_view key, std::u16string_view text) { store_.WriteString(key, text); }

  TempFolder folder_;
  const std::filesystem::path file_ = folder_ / "Quillmar.ini";
  SettingsStore store_;
};

TEST_F(SettingTableTest, MissingValuesReadAsTheirFirstStartValues) {
  EXPECT_EQ(ReadSetting(store_, setting::kFlags), 0x7u);
  EXPECT_EQ(ReadSetting(store_, setting::kRefresh), 1000u);
  EXPECT_FALSE(ReadSetting(store_, setting::kEPathByteOrder));
  EXPECT_TRUE(ReadSetting(store_, setting::kCombineReads));
  EXPECT_EQ(ReadSetting(store_, setting::kBroadcastAddress), u"255.255.255.255");
  EXPECT_TRUE(ReadSetting(store_, setting::kUpdateHost).IsEmpty());
  std::vector<std::uint8_t> layout(4);
  EXPECT_FALSE(ReadSetting(store_, setting::kDataView, layout));
}

TEST_F(SettingTableTest, ValuesThatBreakTheirRowReadAsTheFirstStartValue) {
  struct Case {
    std::u16string_view stored;
    bool on_off;
  } on_off[] = {{u"1", true}, {u"0", false}, {u"2", true}, {u"3", true}, {u"yes", true}, {u"-1", true}};
  for (const Case& c : on_off) {
    SCOPED_TRACE(std::string(c.stored.begin(), c.stored.end()));
    Store(u"CombineReads", c.stored);  // first-start value on
    EXPECT_EQ(ReadSetting(store_, setting::kCombineReads), c.on_off);
  }
  Store(u"EPathByteOrder", u"2");  // not on: the first-start value, off
  EXPECT_FALSE(ReadSetting(store_, setting::kEPathByteOrder));

  struct Number {
    std::u16string_view stored;
    std::uint32_t read;
  } heights[] = {{u"65535", 65535}, {u"0", 0}, {u"65536", 200}, {u"4294967296", 200}, {u"tall", 200}};
  for (const Number& c : heights) {
    SCOPED_TRACE(std::string(c.stored.begin(), c.stored.end()));
    Store(u"TracePaneHeight", c.stored);
    EXPECT_EQ(ReadSetting(store_, setting::kTracePaneHeight), c.read);
  }
  Store(u"Refresh", u"4294967295");
  EXPECT_EQ(ReadSetting(store_, setting::kRefresh), 4294967295u);
  Store(u"Refresh", u"4294967296");
  EXPECT_EQ(ReadSetting(store_, setting::kRefresh), 1000u);

  // A host longer than a host can be is no host: the service stays uncontacted.
  Store(u"ReportHost", std::u16string(260, u'h'));
  EXPECT_TRUE(ReadSetting(store_, setting::kReportHost).IsEmpty());
  Store(u"ReportHost", std::u16string(259, u'h'));
  EXPECT_EQ(ReadSetting(store_, setting::kReportHost).TextLength(), 259u);
  WideString placement;
  Store(u"Main", std::u16string(300, u'1'));
  EXPECT_FALSE(ReadStoredSetting(store_, setting::kMain, placement));
}

TEST_F(SettingTableTest, WritesKeepToTheRowAndReadBack) {
  WriteSetting(store_, setting::kService, std::u16string(300, u's'));
  EXPECT_EQ(ReadSetting(store_, setting::kService).TextLength(), 259u);  // cut at its limit
  WriteSetting(store_, setting::kKeepConnection, true);
  EXPECT_EQ(store_.ReadNumber(u"KeepConnection", 7), 1u);  // stored as the number 1, as always
  WriteSetting(store_, setting::kTracePaneHeight, 300);
  WriteSetting(store_, setting::kTracePaneHeight, 70000);  // outside its bounds: not written
  EXPECT_EQ(ReadSetting(store_, setting::kTracePaneHeight), 300u);
  const std::vector<std::uint8_t> layout = {1, 2, 3, 4};
  WriteSetting(store_, setting::kDataView, layout);
  std::vector<std::uint8_t> read(4), other_size(8);
  EXPECT_TRUE(ReadSetting(store_, setting::kDataView, read));
  EXPECT_EQ(read, layout);
  EXPECT_FALSE(ReadSetting(store_, setting::kDataView, other_size));
}

// The keys files of every earlier version hold.
TEST(SettingTableKeys, AreTheStoredOnes) {
  EXPECT_EQ(kSettingsKey, u"Software\\Brevanta\\Quillmar");
  const std::u16string_view keys[] = {u"Flags",
                                      u"Service",
                                      u"Class",
                                      u"Object",
                                      u"Attribute",
                                      u"Tag",
                                      u"Count",
                                      u"Refresh",
                                      u"BroadcastAddress",
                                      u"EPathByteOrder",
                                      u"KeepConnection",
                                      u"TracePane",
                                      u"TracePaneHeight",
                                      u"CombineReads",
                                      u"SearchRange",
                                      u"AddedDevices",
                                      u"Main",
                                      u"DataView",
                                      u"ReportHost",
                                      u"UpdateHost",
                                      u"LastCheck",
                                      u"VendorListHost",
                                      u"DownloadLimit",
                                      u"DeviceReach",
                                      u"Messaging",
                                      u"OriginatorVendorId",
                                      u"OriginatorSerial"};
  ASSERT_EQ(std::size(keys), kSettingRows.size());
  for (std::size_t i = 0; i < kSettingRows.size(); ++i) EXPECT_EQ(kSettingRows[i].key, keys[i]);
}

}  // namespace
}  // namespace quillmar
