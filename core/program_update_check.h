// The program's own update check: where it asks, what it keeps, which version it is.
#pragma once

#include "storage/setting_table.h"
#include "storage/settings_store.h"
#include "update/update_checker.h"

namespace quillmar {

// The maker's update server has no real host here: the host is a setting that is empty by
// default, and an empty host is never contacted.
struct ProgramUpdateCheck {
  static constexpr std::u16string_view kHostSetting = setting::kUpdateHost.key();
  static constexpr std::u16string_view kQueryPath = u"/common/update.php?p=Quillmar";

  // The settings of the check from the program's settings store: the query URL on the
  // stored host ("name" or "name:port"), the program's key, "LastCheck", option bits 0,
  // item type "1", the build's version and the download cap of the
  // setting "DownloadLimit" (MiB). Everything else is taken from `base` (tests
  // give their own key, folders and authorities there). No host: an empty query URL.
  static UpdateCheckSettings Settings(SettingsStore& store, UpdateCheckSettings base = {});
};

}  // namespace quillmar
