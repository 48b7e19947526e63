// Version text taken from the build.
#include "resources/version_title.h"

#include <cstdio>

#include "storage/file_system.h"

#ifndef QUILLMAR_VERSION
#define QUILLMAR_VERSION "1.01"
#endif

namespace quillmar {

ProgramVersion BuildVersion() {
  ProgramVersion version;
  unsigned major = 0;
  unsigned minor = 0;
  if (std::sscanf(QUILLMAR_VERSION, "%u.%u", &major, &minor) == 2) {
    version.major = major;
    version.minor = minor;
  }
  return version;
}

const char* BuildVersionText() { return QUILLMAR_VERSION; }

void VersionTitle(std::u16string_view title, WideString& out, ProgramVersion version) {
  out.Format(u"%s [%u.%02u]", title, version.major, version.minor);
}

int ModuleFolder(WideString& path) {
  path = ExecutableFolder();
  return path.IsEmpty() ? 0 : 1;
}

}  // namespace quillmar
