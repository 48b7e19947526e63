// Folder and file helpers over POSIX calls and the XDG user folders.
#include "storage/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "text/qt_text.h"

namespace quillmar {

namespace {
// Answers questions about UTF-16 paths and changes folders and files through POSIX calls, after
// turning each path into narrow bytes. ProgramDataFolder ties the helpers together: it tries the
// executable's folder, and otherwise has CreateFolders make one under the per-user data folder. No
// state is kept between calls, so an answer holds only for the moment it was asked.
std::string Native(std::u16string_view path) { return WideString(path).ToUtf8Bytes(); }

bool MakeFolder(const std::string& path) {
  if (path.empty()) return true;
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  struct stat info {};
  // An existing folder counts as made, even when another process created it just now; a plain file
  // of that name does not. errno is tested before stat can overwrite it.
  return errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
}  // namespace

int FileInfo(std::u16string_view path, FileInformation& information) {
  struct stat info {};
  const std::string native = Native(path);
  if (native.empty() || ::stat(native.c_str(), &info) != 0) return 0;
  information.size = static_cast<std::int64_t>(info.st_size);
  information.modified_seconds = info.st_mtim.tv_sec;
  information.accessed_seconds = info.st_atim.tv_sec;
  information.changed_seconds = info.st_ctim.tv_sec;
  information.is_folder = S_ISDIR(info.st_mode);
  // Set only when nobody has a write bit: 0444 gives true, 0644 gives false, even if the current
  // user is not the owner.
  information.read_only = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return 1;
}

int IsFile(std::u16string_view path) {
  FileInformation information;
  return FileInfo(path, information) && !information.is_folder ? 1 : 0;
}

int IsFolder(std::u16string_view path) {
  FileInformation information;
  return FileInfo(path, information) && information.is_folder ? 1 : 0;
}

int CreateFolders(std::u16string_view path, bool parents_only) {
  std::string native = Native(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  if (native.empty()) return 0;
  // The first folder to create is the one after the root.
  std::size_t from = 0;
  while (from < native.size() && native[from] == '/') ++from;
  bool result = true;
  bool any = false;
  // For "/a/b/c" from is 1, so the slashes at 2 and 4 make "/a" and "/a/b"; "c" is left to the
  // block below.
  for (std::size_t slash = native.find('/', from); slash != std::string::npos; slash = native.find('/', slash + 1)) {
    if (slash == 0 || native[slash - 1] == '/') continue;
    // Only the last attempt decides, because a parent that is still missing makes the deeper mkdir
    // fail too.
    result = MakeFolder(native.substr(0, slash));
    any = true;
  }
  if (!parents_only) {
    std::string whole = native;
    while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
    result = MakeFolder(whole);
    any = true;
  }
  return any && result ? 1 : 0;
}

int DeleteFile(std::u16string_view path) {
  const std::string native = Native(path);
  if (native.empty()) return 0;
  struct stat info {};
  // lstat looks at the name itself, so a link to a folder is removed as a link and its target
  // stays.
  if (::lstat(native.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return 0;
  // Removing a name needs write access to its folder only, so a file without write
  // permission goes like any other (and its permissions, shared by other links, stay).
  return ::unlink(native.c_str()) == 0 ? 1 : 0;
}

int KnownFolder(int kind, WideString& path) {
  QString folder;
  switch (kind) {
    case kDesktopFolder:
      folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
      break;
    case kLocalAppDataFolder: {
      // $XDG_DATA_HOME, or ~/.local/share when it is not set.
      const char* data_home = std::getenv("XDG_DATA_HOME");
      if (data_home != nullptr && data_home[0] == '/') {
        folder = QString::fromLocal8Bit(data_home);
      } else {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
      }
      break;
    }
    default:
      return 0;
  }
  while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
  if (folder.isEmpty()) return 0;
  path = FromQString(folder);
  return 1;
}

WideString ExecutableFolder() {
  std::string buffer(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  // Never the current folder: a library or file planted there must not be picked up.
  if (length <= 0) return WideString();
  buffer.resize(static_cast<std::size_t>(length));
  // Keeps the separator: "/opt/app/quill" becomes "/opt/app/".
  buffer.erase(buffer.rfind('/') + 1);
  WideString folder;
  folder.FromNarrow(buffer);
  return folder;
}

bool IsWritableFolder(std::u16string_view folder) {
  WideString path(folder);
  // The folder test is needed because access alone would also accept a writable file.
  return !path.IsEmpty() && IsFolder(path.view()) && ::access(path.ToNarrow(), W_OK) == 0;
}

WideString ProgramDataFolder() {
  const WideString beside = ExecutableFolder();
  // An empty executable folder fails the writable test and so leads to the user's folder.
  if (IsWritableFolder(beside.view()) && !beside.view().starts_with(u"/usr/")) return beside;
  WideString folder;
  if (!KnownFolder(kLocalAppDataFolder, folder)) return beside;
  folder.Append(u"/Brevanta/Quillmar/");
  if (!CreateFolders(folder.view(), false)) return beside;
  return folder;
}

WideString ExecutableName() {
  std::string buffer(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return WideString(u"quillmar");
  buffer.resize(static_cast<std::size_t>(length));
  WideString name;
  // Without a slash, npos + 1 wraps to 0 and the whole text is the name.
  name.FromNarrow(buffer.substr(buffer.rfind('/') + 1));
  return name;
}

}  // namespace quillmar
