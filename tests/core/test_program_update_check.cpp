// The program's update check: asked only with a host setting, on the program's key, with the build's version.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/main_settings.h"
#include "core/program_update_check.h"
#include "resources/version_title.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

TEST(ProgramUpdateCheckTest, QueryGoesToTheHostSettingOnlyWhenThereIsOne) {
  testing::TempFolder folder;
  std::optional<std::string> saved;
  if (const char* previous = std::getenv("XDG_CONFIG_HOME")) saved = previous;
  ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  SettingsStore store;
  ASSERT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey), 1);

  UpdateCheckSettings base;
  base.query_url = u"https://elsewhere.example/";  // never taken from the caller
  base.options = UpdateCheckSettings::kIgnoreInterval;
  EXPECT_TRUE(ProgramUpdateCheck::Settings(store, base).query_url.IsEmpty());

  store.WriteString(ProgramUpdateCheck::kHostSetting, u"updates.example:8443");
  const UpdateCheckSettings settings = ProgramUpdateCheck::Settings(store, base);
  EXPECT_EQ(settings.query_url, u"https://updates.example:8443/common/update.php?p=Quillmar");
  EXPECT_EQ(settings.key_path, kSettingsKey);
  EXPECT_EQ(settings.time_stamp_name, u"LastCheck");
  EXPECT_EQ(settings.item_type, u"1");
  EXPECT_EQ(settings.options, 0u);
  EXPECT_EQ(settings.own_version.major, BuildVersion().major);
  EXPECT_EQ(settings.own_version.minor, BuildVersion().minor);

  // "DownloadLimit" in MiB caps every file of an update: 256 unless set, within 1 to 4096; a
  // stored value outside reads as 256, as every setting that breaks its row.
  EXPECT_EQ(settings.download_cap_bytes, std::uint64_t{256} << 20);
  const struct {
    std::uint64_t stored;
    std::uint64_t cap_mib;
  } limits[] = {{3, 3}, {1, 1}, {4096, 4096}, {0, 256}, {4097, 256}, {1u << 20, 256}};
  for (const auto& limit : limits) {
    store.WriteNumber(u"DownloadLimit", limit.stored);
    EXPECT_EQ(ProgramUpdateCheck::Settings(store, base).download_cap_bytes, limit.cap_mib << 20)
        << limit.stored;
  }

  store.Close();
  if (saved)
    ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace quillmar
