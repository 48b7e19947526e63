// The processor, system and platform lines of the problem report, gathered ahead of a crash.
#pragma once

#include <string>
#include <string_view>

namespace quillmar {

// Built at start-up, because reading and parsing files is no work for a signal handler and
// none of this changes while the program runs.
class CrashSystemText {
 public:
  // From the running machine.
  static std::string Build();
  // From given texts of /proc/cpuinfo, /etc/os-release and uname's fields (for tests).
  static std::string Build(std::string_view cpuinfo, std::string_view os_release, std::string_view release,
                           std::string_view version, std::string_view machine);
};

}  // namespace quillmar
