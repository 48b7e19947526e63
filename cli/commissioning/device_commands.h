// The commissioning commands on one device: set-ip, reset, upload-eds and health.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::cli {

// `name` is the command, `words` what follows it. Exit 0 when everything asked was done, 1 when
// the device refused or did not answer (or, without --yes, after showing what would be sent),
// 2 for a usage error.
int RunDeviceCommand(const std::string& name, const std::vector<std::string>& words,
                     std::u16string_view library_folder, std::ostream& out, std::ostream& err);

bool IsDeviceCommand(const std::string& name);
std::string DeviceCommandUsage(const std::string& name);

}  // namespace quillmar::cli
