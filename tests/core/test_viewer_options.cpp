// The viewer's options: read from the settings with the run's own choices over them, taken as
// one snapshot, changed by the user's choice and written back without the run's choices.
#include <gtest/gtest.h>

#include "core/viewer_options.h"

namespace quillmar {
namespace {

MainSettings StoredSettings() {
  MainSettings settings;
  settings.flags = kFlagEPathForm | kFlagCheckUpdates;
  settings.broadcast_address = WideString(u"192.168.1.255");
  settings.search_range = WideString(u"10.0.0.0/30");
  settings.refresh_milliseconds = 750;
  settings.epath_cip_order = 0;
  settings.keep_connection = 1;
  settings.combine_reads = 0;
  return settings;
}

TEST(ViewerOptions, StoredValuesReadOnceAndWrittenBackAsTheyWere) {
  ViewerOptions options;
  const MainSettings stored = StoredSettings();
  options.Load(stored, {});
  const ViewerOptionValues values = options.Snapshot();
  EXPECT_EQ(values.flags, kFlagEPathForm | kFlagCheckUpdates);
  EXPECT_TRUE(values.epath_form());
  EXPECT_EQ(values.broadcast_address, u"192.168.1.255");
  EXPECT_EQ(values.search_range, u"10.0.0.0/30");
  EXPECT_EQ(options.refresh_milliseconds(), 750u);
  EXPECT_EQ(options.epath_byte_order(), EPathByteOrder::kMostSignificantFirst);
  EXPECT_TRUE(values.keep_connection);
  EXPECT_FALSE(values.combine_reads);

  MainSettings written;
  options.Store(written);
  EXPECT_EQ(written.flags, stored.flags);
  EXPECT_EQ(written.broadcast_address, stored.broadcast_address);
  EXPECT_EQ(written.search_range, stored.search_range);
  EXPECT_EQ(written.refresh_milliseconds, 750u);
  EXPECT_EQ(written.epath_cip_order, 0u);
  EXPECT_EQ(written.keep_connection, 1u);
  EXPECT_EQ(written.combine_reads, 0u);
}

TEST(ViewerOptions, TheRunsOwnChoicesAreNeverStoredUnlessTheUserChoosesAgain) {
  ViewerOptions options;
  ViewerRunChoices run;
  run.broadcast_address = WideString(u"127.255.255.255");
  run.epath_byte_order = EPathByteOrder::kCip;
  run.epath_form = false;
  options.Load(StoredSettings(), run);
  ViewerOptionValues values = options.Snapshot();
  EXPECT_EQ(values.broadcast_address, u"127.255.255.255");
  EXPECT_EQ(values.epath_byte_order, EPathByteOrder::kCip);
  EXPECT_FALSE(values.epath_form());

  MainSettings written = StoredSettings();
  written.broadcast_address = WideString(u"as stored");
  written.epath_cip_order = 0;
  options.Store(written);
  EXPECT_EQ(written.broadcast_address, u"as stored");
  EXPECT_EQ(written.epath_cip_order, 0u);
  EXPECT_EQ(written.flags & kFlagEPathForm, 0u);  // the form is the window's, kept as shown

  // The user's choice in the dialog is their own, even where it repeats the run's.
  options.Choose(values);
  options.Store(written);
  EXPECT_EQ(written.broadcast_address, u"127.255.255.255");
  EXPECT_EQ(written.epath_cip_order, 1u);
}

TEST(ViewerOptions, TheFormChangesOnlyItsFlag) {
  ViewerOptions options;
  options.Load(StoredSettings(), {});
  options.SetEPathForm(false);
  EXPECT_EQ(options.Snapshot().flags, kFlagCheckUpdates);
  options.SetEPathForm(true);
  EXPECT_EQ(options.Snapshot().flags, kFlagEPathForm | kFlagCheckUpdates);
}

}  // namespace
}  // namespace quillmar
