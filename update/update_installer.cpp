// Download, backup and install steps of an update, each file checked before anything is replaced.
#include "update/update_installer.h"

#include <sys/stat.h>

#include <cstdio>

#include "storage/file_system.h"
#include "update/zip_extractor.h"

namespace quillmar {

namespace {

constexpr std::u16string_view kNewSuffix = u"_new";
constexpr std::u16string_view kOldSuffix = u"_old";

WideString Join(std::u16string_view folder, std::u16string_view name) {
  WideString path(folder);
  path.Append(name);
  return path;
}

bool Move(const WideString& from, const WideString& to) {
  return std::rename(from.ToUtf8Bytes().c_str(), to.ToUtf8Bytes().c_str()) == 0;
}

// The permission bits of the file a new one replaces, so that a replaced program stays
// executable; downloads arrive without any execute bit.
void TakePermissions(const WideString& from, const WideString& to) {
  struct stat information {};
  if (::stat(from.ToUtf8Bytes().c_str(), &information) == 0) {
    ::chmod(to.ToUtf8Bytes().c_str(), information.st_mode & 0777);
  }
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

constexpr std::u16string_view kAgent = u"AutoUpdate";

}  // namespace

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
         name.find(u"..") == std::u16string_view::npos && name != u".";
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

int UpdateInstaller::DownloadOne(const UpdateFile& file) {
  WideString target;
  if (file.name) {
    const WideString& download_name = file.zip ? *file.zip : *file.name;
    if (!IsPlainFileName(file.name->view()) || !IsPlainFileName(download_name.view())) return 0;
    target = Join(settings_.program_folder.view(), NameWithSuffix(download_name.view(), kNewSuffix).view());
  } else {
    const WideString download_name = file.zip ? *file.zip : UrlFileName(file.url.view());
    if (!IsPlainFileName(download_name.view())) return 0;
    target = Join(settings_.desktop_folder.view(), download_name.view());
  }
  if (!settings_.key || !IsSecureUrl(file.url.view())) return 0;
  if (!client_.Download({.url = file.url.view(), .agent = kAgent, .target_path = target.view()})) return 0;
  // The file only counts once it is known to be the maker's, and an archive only when
  // every entry stays inside the program folder.
  const bool good = UpdateSignature::VerifyFile(*settings_.key, target.view(), file.signature.view()) &&
                    (!file.zip || ZipExtractor::Check(target.view()));
  if (!good) {
    DeleteFile(target.view());
    return 0;
  }
  if (!file.name) file_to_run_ = target;
  return 1;
}

int UpdateInstaller::Download(const std::vector<UpdateFile>& files) {
  file_to_run_.reset();
  if (files.empty()) return 0;
  for (const UpdateFile& file : files) {
    if (!DownloadOne(file)) return 0;
  }
  return 1;
}

int UpdateInstaller::BackUp(const std::vector<UpdateFile>& files) {
  for (const UpdateFile& file : files) {
    if (!file.name) continue;
    const WideString current = Join(settings_.program_folder.view(), file.name->view());
    const WideString old =
        Join(settings_.program_folder.view(), NameWithSuffix(file.name->view(), kOldSuffix).view());
    DeleteFile(old.view());
    if (!Move(current, old)) return 0;
  }
  return 1;
}

int UpdateInstaller::Install(const std::vector<UpdateFile>& files) {
  for (const UpdateFile& file : files) {
    if (!file.name) continue;
    const std::u16string_view folder = settings_.program_folder.view();
    const WideString old = Join(folder, NameWithSuffix(file.name->view(), kOldSuffix).view());
    if (file.zip) {
      const WideString archive = Join(folder, NameWithSuffix(file.zip->view(), kNewSuffix).view());
      if (!ZipExtractor::Extract(archive.view(), folder)) return 0;
      DeleteFile(archive.view());
    } else {
      const WideString fresh = Join(folder, NameWithSuffix(file.name->view(), kNewSuffix).view());
      const WideString current = Join(folder, file.name->view());
      TakePermissions(old, fresh);
      if (!Move(fresh, current)) return 0;
    }
  }
  return 1;
}

}  // namespace quillmar
