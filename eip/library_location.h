// Where the access library is installed relative to the program that loads it.
#pragma once

#include <string_view>

#include "text/wide_string.h"

namespace quillmar {

// The folder (with a trailing separator) that holds libEtherNetIP.so for a program in
// `executable_folder`: that folder itself (a build or an unpacked program), else the private
// library folder of an installed program, "<prefix>/lib/quillmar/" beside "<prefix>/bin/".
// Always an absolute path derived from the executable: never the current folder and never
// LD_LIBRARY_PATH, so a library planted elsewhere is not picked up. When neither holds the
// library, the executable's folder (loading then fails there).
WideString AccessLibraryFolder(std::u16string_view executable_folder);

}  // namespace quillmar
