// Folder and file helpers shared by the program: information, creation, deletion, known folders.
#pragma once

#include <cstdint>

#include "text/wide_string.h"

namespace quillmar {

struct FileInformation {
  std::int64_t size = 0;
  std::int64_t modified_seconds = 0;  // since the Unix epoch
  std::int64_t accessed_seconds = 0;
  std::int64_t changed_seconds = 0;
  bool is_folder = false;
  bool read_only = false;
};

int FileInfo(std::u16string_view path, FileInformation& information);
int IsFile(std::u16string_view path);
int IsFolder(std::u16string_view path);
// Creates every folder along the path ("/" or "\" separate); with parents_only the
// last component is taken as a file name and not created. Existing folders count as created.
int CreateFolders(std::u16string_view path, bool parents_only);
// Deletes a file even when it has no write permission.
int DeleteFile(std::u16string_view path);

enum KnownFolderKind : int {
  kDesktopFolder = 0,
  kLocalAppDataFolder = 28,
};
// The folder without a trailing separator.
int KnownFolder(int kind, WideString& path);

// The folder of the running executable with a trailing separator; empty when it cannot be read.
WideString ExecutableFolder();
// The executable's file name without its folder.
WideString ExecutableName();

// Where the program keeps the files that a portable program keeps beside its executable (the
// alias file): the executable's folder when the user may write there and it does not lie under
// /usr (a program run from its build or unpack folder), else the user's own folder for the
// program, "$XDG_DATA_HOME/Brevanta/Quillmar/" (an installed program). With a trailing
// separator; the user's folder is created when it is chosen.
WideString ProgramDataFolder();
// True when `folder` exists and the user may create files in it.
bool IsWritableFolder(std::u16string_view folder);

}  // namespace quillmar
