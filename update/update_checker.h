// The weekly update check: asks the maker's server for a newer version and, with the user's
// consent, swaps the new files in and restarts the program.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <thread>

#include "http/http_client.h"
#include "storage/settings_store.h"
#include "text/wide_string.h"
#include "update/update_installer.h"
#include "update/update_owner.h"
#include "update/update_signature.h"
#include "update/update_version.h"
#include "update/zip_extractor.h"

namespace quillmar {

struct UpdateCheckSettings {
  enum Options : std::uint32_t {
    kInventoryQuery = 1,  // the inventory form of the query
    kConfigureOnly = 2,   // hook the window but start no check
    kIniTimeStamp = 4,    // keep the time stamp in the INI kind of settings store
    kIgnoreInterval = 8,  // check whatever the time stamp says
  };
  static constexpr std::int64_t kIntervalSeconds = 604800;  // a week
  static constexpr std::uint32_t kResetTimeStamp = 0xFFFFFFFFu;

  // The update endpoint with the product key; an https URL.
  WideString query_url;
  std::uint32_t options = 0;
  std::uintptr_t root_key = SettingsStore::kCurrentUser;
  WideString key_path;
  // Value name of the time of the last check; its name with "Version" appended keeps the
  // version the user declined. Empty: no bookkeeping at all.
  WideString time_stamp_name;
  WideString item_name;  // inventory form only
  WideString item_type;  // inventory form only
  UpdateVersion own_version;
  std::optional<UpdateSignature::PublicKey> key = UpdateSignature::BuiltInKey();

  // Left empty, these are the running program's and the user's own.
  WideString program_folder;  // with a trailing separator
  WideString program_name;    // the executable's file name
  WideString desktop_folder;  // with a trailing separator
  WideString language;        // two-letter code
  WideString machine_id;
  WideString ca_file;  // trusted authorities instead of the system's
  HttpLimits http_limits{};
  ZipLimits zip_limits{};
  std::uint64_t download_cap_bytes = UpdateInstallerSettings::kDefaultDownloadCapBytes;
  std::function<std::int64_t()> clock = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
};

class UpdateChecker {
 public:
  UpdateChecker() = default;
  ~UpdateChecker() { Stop(); }
  UpdateChecker(const UpdateChecker&) = delete;
  UpdateChecker& operator=(const UpdateChecker&) = delete;

  // Window thread. Stops a previous run, then applies the start rules: nothing for an
  // installed program, at most one check a week (the time stamp 4294967295 only resets
  // it to 0), and starts the check on a thread of its own. The owner must outlive the run.
  void Start(UpdateCheckSettings settings, UpdateOwner& owner);
  // Window thread. Makes open questions answer No, cuts a running transfer short, waits
  // for the check to end and unhooks the window.
  void Stop();
  // Window thread. Waits for a running check to end by itself (questions still wait for
  // their answers).
  void WaitForCheck();

  // The query URL for the answer: simple or inventory form, with "&" after a URL that
  // holds a "?" already and "?" otherwise. Every value is percent-encoded (the inventory
  // text holds "<", quotes and spaces, which no URL may carry as they are).
  static WideString QueryText(const UpdateCheckSettings& settings, std::u16string_view machine_id,
                              std::u16string_view language);
  // An installed program (its folder not the user's to write, or below /usr) never updates itself.
  static bool IsInstalledProgram(std::u16string_view program_folder);
  // The two-letter code of the user's language, "en" when the system gives none.
  static WideString UserLanguage();

 private:
  // The time stamp rule; true when a check is due now.
  bool IsCheckDue();
  void Check();
  // Starts the program (or the program the answer names) from its folder.
  bool StartProgram(const std::optional<WideString>& execute);

  UpdateCheckSettings settings_;
  UpdateOwner* owner_ = nullptr;
  bool hooked_ = false;
  SettingsStore store_;
  std::atomic<bool> stopping_{false};
  std::thread worker_;
};

}  // namespace quillmar
