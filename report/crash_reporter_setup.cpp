// Configures the crash reporter from the user's settings at program start.
#include "report/crash_reporter_setup.h"

#include "crash/crash_handler.h"
#include "storage/setting_table.h"
#include "storage/settings_store.h"

namespace quillmar {
namespace {

constexpr int kApplicationIcon = 101;
constexpr std::u16string_view kReportPath = u"/services/velmic/report.php";

}  // namespace

void ConfigureCrashReporter(std::u16string_view settings_key) {
  WideString host;
  SettingsStore settings;
  if (settings.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, settings_key)) {
    host = ReadSetting(settings, setting::kReportHost);
  }
  CrashHandler::Configure(kApplicationIcon, host.str(), kReportPath, u"", u"");
}

}  // namespace quillmar
