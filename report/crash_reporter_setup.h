// Configures the crash reporter from the user's settings at program start.
#pragma once

#include <string_view>

namespace quillmar {

// The report service's host is the setting "ReportHost" under `settings_key` (empty by
// default: no report is ever offered or sent); the path is the maker's report path.
void ConfigureCrashReporter(std::u16string_view settings_key);

}  // namespace quillmar
