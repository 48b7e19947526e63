// The main window's settings: first-start values, what a stored file gives back, and the limits applied on the way.
#include <gtest/gtest.h>

#include "core/main_settings.h"
#include "core/request.h"
#include "core/request_names.h"
#include "eip/library/codes/cip_codes.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

using testing::TempFolder;
using testing::Wide;

TEST(MainSettingsTest, FirstStartValues) {
  const MainSettings settings;
  EXPECT_EQ(settings.flags, kFlagEPathForm | kFlagCheckUpdates | kFlagStartPolling);
  EXPECT_EQ(settings.refresh_milliseconds, 1000u);
  EXPECT_EQ(settings.request.service, u"0x0E Get Attribute Single");
  EXPECT_EQ(settings.request.class_text, u"0x01");
  EXPECT_EQ(settings.request.instance, u"1");
  EXPECT_EQ(settings.request.attribute, u"1");
  EXPECT_EQ(settings.request.tag, u"EngineSpeed");
  EXPECT_EQ(settings.request.count, u"1");
  EXPECT_EQ(settings.broadcast_address, u"255.255.255.255");
  EXPECT_FALSE(settings.epath_cip_order);  // most significant byte first, as always shown
  EXPECT_FALSE(settings.keep_connection);  // every request on a connection of its own
  EXPECT_TRUE(settings.combine_reads);     // reads travel together where the device takes it
  // The table holds the first Service text as plain text: it is the service table's own.
  EXPECT_EQ(settings.request.service, ServiceName(cip::kGetAttributeSingle));
  EXPECT_TRUE(settings.placement.IsEmpty());
  EXPECT_TRUE(settings.data_view.empty());
}

TEST(MainSettingsTest, StoredValuesComeBackUnderTheirNamesWithFlagsMaskedAndServiceCut) {
  TempFolder folder;
  const auto file = folder / "Quillmar.ini";
  MainSettings written;
  written.flags = 0x12345u;
  written.refresh_milliseconds = 250;
  written.request = {WideString(std::u16string(300, u's')), WideString(u"0x64"), WideString(u"2"),
                     WideString(u"1-4"), WideString(u"TankLevels"), WideString(u"3")};
  written.broadcast_address = WideString(u"127.255.255.255");
  written.epath_cip_order = true;
  written.keep_connection = true;
  written.combine_reads = false;
  written.placement = WideString(u"10,20,300,400");
  written.data_view = {1, 2, 3, 4};
  {
    SettingsStore store;
    ASSERT_EQ(store.Open(SettingsStore::kIniFile, 0, u"", Wide(file.string())), 1);
    written.Save(store);
    store.Close();
  }

  SettingsStore store;
  ASSERT_EQ(store.Open(SettingsStore::kIniFile, 0, u"", Wide(file.string())), 1);
  WideString object;
  ASSERT_EQ(store.ReadString(u"Object", object, u""), 1);  // the instance keeps its stored name
  EXPECT_EQ(object, u"2");
  EXPECT_EQ(store.ReadNumber(u"Flags", 0), 0x2345u);
  EXPECT_EQ(store.ReadNumber(u"EPathByteOrder", 0), 1u);
  EXPECT_EQ(store.ReadNumber(u"KeepConnection", 0), 1u);
  EXPECT_EQ(store.ReadNumber(u"CombineReads", 1), 0u);

  MainSettings read;
  read.Load(store, 4);
  EXPECT_EQ(read.flags, 0x2345u);
  EXPECT_EQ(read.refresh_milliseconds, 250u);
  EXPECT_EQ(read.request.service.TextLength(), Request::kServiceTextLimit);
  EXPECT_EQ(read.request.class_text, u"0x64");
  EXPECT_EQ(read.request.instance, u"2");
  EXPECT_EQ(read.request.attribute, u"1-4");
  EXPECT_EQ(read.request.tag, u"TankLevels");
  EXPECT_EQ(read.request.count, u"3");
  EXPECT_EQ(read.broadcast_address, u"127.255.255.255");
  EXPECT_TRUE(read.epath_cip_order);
  EXPECT_TRUE(read.keep_connection);
  EXPECT_FALSE(read.combine_reads);
  EXPECT_EQ(read.placement, u"10,20,300,400");
  EXPECT_EQ(read.data_view, (std::vector<std::uint8_t>{1, 2, 3, 4}));

  MainSettings wrong_layout;
  wrong_layout.Load(store, 8);  // a column layout of another size is not used
  EXPECT_TRUE(wrong_layout.data_view.empty());
}

}  // namespace
}  // namespace quillmar
