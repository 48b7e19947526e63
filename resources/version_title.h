// The caption text with the program's version, and the folder of the executable.
#pragma once

#include "text/wide_string.h"

namespace quillmar {

struct ProgramVersion {
  unsigned major = 1;
  unsigned minor = 1;
};

// The version the program was built as ("1.01" gives 1 and 1).
ProgramVersion BuildVersion();
// The version text the program was built as ("1.01"), as it is sent to the maker's services.
const char* BuildVersionText();
// "%s [%u.%02u]": the title, a blank and the version in brackets.
void VersionTitle(std::u16string_view title, WideString& out, ProgramVersion version = BuildVersion());
// The executable's folder with a trailing separator; 1, or 0 when it cannot be read.
int ModuleFolder(WideString& path);

}  // namespace quillmar
