// Settings of the program's update check.
#include "core/program_update_check.h"

#include "core/main_settings.h"
#include "resources/version_title.h"

namespace quillmar {

UpdateCheckSettings ProgramUpdateCheck::Settings(SettingsStore& store, UpdateCheckSettings base) {
  WideString host = ReadSetting(store, setting::kUpdateHost);
  host.TrimStart();
  host.TrimEnd();
  base.query_url.Clear();
  if (!host.IsEmpty()) base.query_url.Format(u"https://%s%s", host, kQueryPath);
  base.options = 0;
  base.root_key = SettingsStore::kCurrentUser;
  base.key_path = kSettingsKey;
  base.time_stamp_name = setting::kLastCheck.key();
  base.item_name.Clear();
  base.item_type = u"1";
  MainSettings stored;
  stored.Load(store, 0);
  base.download_cap_bytes = static_cast<std::uint64_t>(stored.download_limit_mib) << 20;
  const ProgramVersion version = BuildVersion();
  base.own_version = UpdateVersion::Own(version.major, version.minor);
  return base;
}

}  // namespace quillmar
