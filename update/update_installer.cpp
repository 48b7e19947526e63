// Download, backup and install steps of an update, each file checked before anything is
// replaced, every change undone on failure.
#include "update/update_installer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "storage/file_system.h"

namespace quillmar {

namespace {

constexpr std::u16string_view kNewSuffix = u"_new";
constexpr std::u16string_view kOldSuffix = u"_old";
constexpr std::u16string_view kAgent = u"AutoUpdate";

WideString Join(std::u16string_view folder, std::u16string_view name) {
  WideString path(folder);
  path.Append(name);
  return path;
}

std::string Native(std::u16string_view name) {
  return WideString(name).ToUtf8Bytes();
}

bool Exists(int folder, const std::string& name) {
  struct stat information {};
  return ::fstatat(folder, name.c_str(), &information, AT_SYMLINK_NOFOLLOW) == 0;
}

// The file-name part of a URL for a file without a name: after the last "=" when there
// is one (download scripts name the file in the query), else after the last "/"; up to a "?".
WideString UrlFileName(std::u16string_view url) {
  std::u16string_view name = url;
  if (const std::size_t equals = name.rfind(u'='); equals != std::u16string_view::npos) {
    name.remove_prefix(equals + 1);
  }
  if (const std::size_t slash = name.rfind(u'/'); slash != std::u16string_view::npos)
    name.remove_prefix(slash + 1);
  if (const std::size_t query = name.find(u'?'); query != std::u16string_view::npos)
    name = name.substr(0, query);
  return WideString(name);
}

// "name (2).ext", "name (3).ext" ... for a file that must not replace one the user has.
std::string NumberedName(const std::string& name, int number) {
  if (number < 2) return name;
  const std::size_t dot = name.rfind('.');
  const std::size_t cut = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, cut) + " (" + std::to_string(number) + ")" + name.substr(cut);
}

// A private file for one fetch under an unused partial name, held locked for as long as this
// process may still fetch into it, so that the start of another instance leaves it alone.
// The lock goes with the process, so a killed fetch's file is free for `RemoveLeftovers`.
int CreatePartialFile(int folder, const std::string& beside, std::string& name) {
  name = FolderJournal::UnusedName(folder, beside, std::string(UpdateInstaller::kPartialTag));
  if (name.empty()) return -1;
  const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    name.clear();
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    ::unlinkat(folder, name.c_str(), 0);
    name.clear();
    return -1;
  }
  return fd;
}

// ".<name>.partial-" followed by eight hexadecimal digits, as `CreatePartialFile` names them.
bool IsPartialName(std::string_view name) {
  const std::size_t tag = name.rfind(UpdateInstaller::kPartialTag);
  if (name.size() < 2 || name.front() != '.' || tag == std::string_view::npos || tag < 2) return false;
  const std::string_view digits = name.substr(tag + UpdateInstaller::kPartialTag.size());
  return digits.size() == 8 && digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

void UpdateInstaller::RemoveLeftovers(std::u16string_view folder) {
  const int folder_fd = ::open(Native(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return;
  const int listing = ::dup(folder_fd);
  DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (entries == nullptr) {
    if (listing >= 0) ::close(listing);
    ::close(folder_fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(entries)) {
    if (IsPartialName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  for (const std::string& name : names) {
    // Only a plain file that no running fetch holds; never through a link.
    const int fd = ::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat information {};
    if (::fstat(fd, &information) == 0 && S_ISREG(information.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(folder_fd, name.c_str(), 0);
    }
    ::close(fd);
  }
  ::close(folder_fd);
}

// One fetched file: where it lies (in the program folder as "_new", or under a private
// name on the desktop) and the open file it was verified through.
struct UpdateInstaller::Fetched {
  const UpdateFile* file = nullptr;
  int folder = -1;  // not owned
  std::string name;
  int fd = -1;
  int lock_fd = -1;  // holds the partial file's lock until this update is done with it
  bool on_desktop = false;
  std::string desktop_name;  // the name it is to have there
  ~Fetched() {
    if (fd >= 0) ::close(fd);
    if (lock_fd >= 0) ::close(lock_fd);
  }
};

UpdateInstaller::UpdateInstaller(UpdateInstallerSettings settings, HttpClient& client)
    : settings_(std::move(settings)), client_(client) {}

UpdateInstaller::~UpdateInstaller() {
  Undo();
  if (folder_fd_ >= 0) ::close(folder_fd_);
  if (desktop_fd_ >= 0) ::close(desktop_fd_);
}

WideString UpdateInstaller::NameWithSuffix(std::u16string_view name, std::u16string_view suffix) {
  std::size_t end = name.find(u'?');
  if (end == std::u16string_view::npos) end = name.size();
  const std::size_t separator = name.substr(0, end).find_last_of(u"/\\");
  const std::size_t start = separator == std::u16string_view::npos ? 0 : separator + 1;
  std::size_t dot = name.substr(0, end).rfind(u'.');
  if (dot == std::u16string_view::npos || dot < start) dot = end;
  WideString result(name.substr(0, dot));
  result.Append(suffix);
  result.Append(name.substr(dot, end - dot));
  return result;
}

bool UpdateInstaller::IsPlainFileName(std::u16string_view name) {
  return !name.empty() && name.find_first_of(u"/\\") == std::u16string_view::npos &&
         name.find(u"..") == std::u16string_view::npos && name != u"." &&
         UpdateSignature::IsSignableText(name);
}

bool UpdateInstaller::IsSecureUrl(std::u16string_view url) {
  constexpr std::u16string_view kScheme = u"https://";
  if (url.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    const char16_t c = url[i] >= u'A' && url[i] <= u'Z' ? static_cast<char16_t>(url[i] + 32) : url[i];
    if (c != kScheme[i]) return false;
  }
  return true;
}

WideString UpdateInstaller::SignedName(const UpdateFile& file) {
  if (file.zip) return *file.zip;
  if (file.name) return *file.name;
  return UrlFileName(file.url.view());
}

bool UpdateInstaller::IsInstallable(const UpdateAnswer& answer) {
  if (answer.files.empty() || !UpdateSignature::IsSignableText(answer.version_text.view())) return false;
  for (const UpdateFile& file : answer.files) {
    if (!IsSecureUrl(file.url.view()) || !UpdateSignature::IsSignatureText(file.signature.view()))
      return false;
    if (file.name && !IsPlainFileName(file.name->view())) return false;
    if (file.zip && !IsPlainFileName(file.zip->view())) return false;
    if (!IsPlainFileName(SignedName(file).view())) return false;
  }
  return true;
}

int UpdateInstaller::DownloadOne(const UpdateFile& file, std::u16string_view version) {
  const WideString signed_name = SignedName(file);
  if (!settings_.key || !IsSecureUrl(file.url.view()) || !IsPlainFileName(signed_name.view()) ||
      (file.name && !IsPlainFileName(file.name->view()))) {
    return 0;
  }
  auto fetched = std::make_unique<Fetched>();
  fetched->file = &file;
  // Fetched under a private partial name, never straight to a name of its own: a file the
  // user has on the desktop would be overwritten before the check, and whatever a killed
  // fetch leaves is told apart by that name and removed at the next start.
  WideString folder_path;
  std::string beside;
  if (file.name) {
    fetched->folder = folder_fd_;
    beside = Native(NameWithSuffix(signed_name.view(), kNewSuffix).view());
    folder_path = settings_.program_folder;
  } else {
    if (desktop_fd_ < 0) {
      desktop_fd_ =
          ::open(settings_.desktop_folder.ToUtf8Bytes().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (desktop_fd_ < 0) return 0;
    fetched->folder = desktop_fd_;
    fetched->on_desktop = true;
    fetched->desktop_name = signed_name.ToUtf8Bytes();
    beside = fetched->desktop_name;
    folder_path = settings_.desktop_folder;
  }
  fetched->lock_fd = CreatePartialFile(fetched->folder, beside, fetched->name);
  if (fetched->lock_fd < 0) return 0;
  const WideString target = Join(folder_path.view(), WideString::FromUtf8Text(fetched->name).view());
  Fetched& entry = *fetched;
  fetched_.push_back(std::move(fetched));  // deleted again on any failure from here on
  if (!client_.Download({.url = file.url.view(),
                         .agent = kAgent,
                         .target_path = target.view(),
                         .size_cap = settings_.download_cap_bytes,
                         .keep_free_bytes = settings_.keep_free_bytes})) {
    return 0;
  }
  entry.fd = ::openat(entry.folder, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (entry.fd < 0) return 0;
  // The file only counts once it is known to be the maker's, for this name and this
  // version, and an archive only when every entry may be unpacked. What is checked is the
  // open file that the install step then reads.
  return UpdateSignature::VerifyOpenFile(*settings_.key, entry.fd, signed_name.view(), version,
                                         file.signature.view()) &&
                 (!file.zip || ZipExtractor::Check(entry.fd, settings_.zip_limits))
             ? 1
             : 0;
}

int UpdateInstaller::Download(const std::vector<UpdateFile>& files, std::u16string_view version) {
  Undo();
  installed_ = false;
  file_to_run_.reset();
  if (files.empty()) return 0;
  if (folder_fd_ < 0) {
    folder_fd_ = ::open(settings_.program_folder.ToUtf8Bytes().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (folder_fd_ < 0) return 0;
  for (const UpdateFile& file : files) {
    if (!DownloadOne(file, version)) {
      Undo();
      return 0;
    }
  }
  return 1;
}

int UpdateInstaller::BackUp(const std::vector<UpdateFile>& files) {
  if (fetched_.empty()) return 0;
  for (const UpdateFile& file : files) {
    if (!file.name) continue;
    const std::string current = Native(file.name->view());
    const std::string old = Native(NameWithSuffix(file.name->view(), kOldSuffix).view());
    bool good = true;
    if (Exists(folder_fd_, old)) {
      // The backup of the update before is kept aside until this one is in place.
      const std::string aside = FolderJournal::UnusedName(folder_fd_, old, ".previous-");
      good = !aside.empty() && journal_.Move(folder_fd_, old, aside, true);
    }
    // A file the update adds has nothing to back up.
    if (good && Exists(folder_fd_, current)) {
      good = journal_.Move(folder_fd_, current, old);
      if (good) backed_up_.push_back(current);
    }
    if (!good) {
      Undo();
      return 0;
    }
  }
  return 1;
}

bool UpdateInstaller::PlaceOnDesktop(Fetched& fetched) {
  for (int number = 1; number < 100; ++number) {
    const std::string name = NumberedName(fetched.desktop_name, number);
    // A link fails when the name is taken, so nothing the user has is replaced.
    if (::linkat(fetched.folder, fetched.name.c_str(), fetched.folder, name.c_str(), 0) == 0) {
      ::unlinkat(fetched.folder, fetched.name.c_str(), 0);
      fetched.name.clear();
      ::fchmod(fetched.fd, 0644);
      file_to_run_ = Join(settings_.desktop_folder.view(), WideString::FromUtf8Text(name).view());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

int UpdateInstaller::Install(const std::vector<UpdateFile>& files) {
  // One fetched file per file of the answer, in its order, since `Download`.
  if (fetched_.empty() || fetched_.size() != files.size()) {
    Undo();
    return 0;
  }
  bool good = true;
  for (const auto& fetched : fetched_) {
    const UpdateFile& file = *fetched->file;
    if (!file.name || !good) continue;
    if (file.zip) {
      good = ZipExtractor::Extract(fetched->fd, folder_fd_, journal_, settings_.zip_limits) == 1;
      continue;
    }
    // The file under the "_new" name must still be the one that was verified.
    struct stat verified {};
    struct stat present {};
    good = ::fstat(fetched->fd, &verified) == 0 &&
           ::fstatat(folder_fd_, fetched->name.c_str(), &present, AT_SYMLINK_NOFOLLOW) == 0 &&
           verified.st_dev == present.st_dev && verified.st_ino == present.st_ino;
    // A replaced program stays executable: the new file takes the old one's permissions
    // (downloads arrive without any execute bit).
    struct stat old {};
    const std::string old_name = Native(NameWithSuffix(file.name->view(), kOldSuffix).view());
    const bool backed_up =
        std::find(backed_up_.begin(), backed_up_.end(), Native(file.name->view())) != backed_up_.end();
    if (good && backed_up && ::fstatat(folder_fd_, old_name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
      ::fchmod(fetched->fd, old.st_mode & 0777);
    }
    good = good && journal_.Move(folder_fd_, fetched->name, Native(file.name->view()));
  }
  for (const auto& fetched : fetched_) {
    if (good && fetched->on_desktop) good = PlaceOnDesktop(*fetched);
  }
  if (!good) {
    Undo();
    return 0;
  }
  journal_.Commit();
  installed_ = true;
  for (const auto& fetched : fetched_) {
    // Archives are unpacked now; files that were moved in have left their "_new" name.
    if (fetched->file->zip && fetched->file->name) ::unlinkat(fetched->folder, fetched->name.c_str(), 0);
  }
  fetched_.clear();
  return 1;
}

void UpdateInstaller::Undo() {
  journal_.Rollback();
  for (const auto& fetched : fetched_) {
    if (!fetched->name.empty()) ::unlinkat(fetched->folder, fetched->name.c_str(), 0);
  }
  if (file_to_run_ && !installed_) {
    // Placed on the desktop by this update, so not the user's.
    ::unlink(file_to_run_->ToUtf8Bytes().c_str());
    file_to_run_.reset();
  }
  fetched_.clear();
  backed_up_.clear();
}

}  // namespace quillmar
