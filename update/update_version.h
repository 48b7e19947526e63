// A program version as the update server writes it: "major.minor", compared as numbers.
#pragma once

#include <optional>
#include <string_view>

#include "text/wide_string.h"

namespace quillmar {

struct UpdateVersion {
  unsigned major = 0;
  unsigned minor = 0;

  // Two decimal numbers with a dot between them at the start of the text ("1.10" and
  // "1.10b" both read as 1 and 10); absent when the text does not start so.
  static std::optional<UpdateVersion> Parse(std::u16string_view text);
  // The program's own version: only the low 8 bits of each number count, as the version
  // of an installed program is compared by the server's rules.
  static UpdateVersion Own(unsigned major, unsigned minor) { return {major & 0xFFu, minor & 0xFFu}; }

  // Minors compare as numbers, so 1.10 is newer than 1.2.
  bool IsNewerThan(const UpdateVersion& other) const {
    return major > other.major || (major == other.major && minor > other.minor);
  }
  // "%u.%u"
  WideString Text() const;
};

}  // namespace quillmar
