// Finding the access library beside the program or in an installed program's private library folder.
#include "eip/library_location.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "eip/access_library.h"
#include "storage/file_system.h"

namespace quillmar {

WideString AccessLibraryFolder(std::u16string_view executable_folder) {
  WideString beside(executable_folder);
  beside.EnsureTrailing(u'/');
  WideString file = beside;
  file.Append(AccessLibrary::kLibraryFileName);
  if (IsFile(file.view())) return beside;

  WideString installed = beside;
  installed.Append(u"../lib/quillmar/");
  char resolved[PATH_MAX];
  if (::realpath(installed.ToNarrow(), resolved) != nullptr) {
    WideString folder;
    folder.FromNarrow(resolved);
    folder.EnsureTrailing(u'/');
    WideString candidate = folder;
    candidate.Append(AccessLibrary::kLibraryFileName);
    if (IsFile(candidate.view())) return folder;
  }
  return beside;
}

}  // namespace quillmar
