// Loading the vendor list file and naming vendors.
#include "eip/vendor_directory.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "storage/file.h"
#include "storage/file_system.h"
#include "http/http_client.h"

namespace quillmar {

bool ReadUnsignedDecimal(std::u16string_view text, std::uint32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && IsWhiteSpace(text[i])) ++i;
  if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return false;
  std::uint32_t result = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Wraps like the C library's unsigned conversion would within 32 bits.
    result = result * 10u + static_cast<std::uint32_t>(text[i] - u'0');
  }
  value = result;
  return true;
}

WideString VendorDirectory::ListFilePath(std::u16string_view folder) {
  WideString path;
  path.Format(u"%sVendorNames.csv", folder);
  return path;
}

VendorListSource VendorListSource::FromSettings(SettingsStore& store) {
  VendorListSource source;
  source.host = ReadSetting(store, setting::kVendorListHost);
  return source;
}

WideString VendorListSource::Url() const {
  WideString url;
  url.Format(u"https://%s%s", host, kPath);
  return url;
}

WideString VendorDirectory::ListFolder(std::u16string_view executable_folder,
                                       bool executable_folder_writable) {
  if (executable_folder_writable) return WideString(executable_folder);
  WideString folder;
  const char* cache_home = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (cache_home != nullptr && cache_home[0] == '/') {
    folder.FromNarrow(cache_home);
  } else if (home != nullptr && home[0] == '/') {
    folder.FromNarrow(home);
    folder.Append(u"/.cache");
  } else {
    return WideString(executable_folder);
  }
  folder.DropTrailing(u'/');
  folder.Append(u"/Brevanta/Quillmar/");
  return folder;
}

namespace {

bool IsDue(std::u16string_view list_file) {
  FileInformation information;
  if (!FileInfo(list_file, information)) return true;
  return static_cast<std::int64_t>(std::time(nullptr)) >=
         information.modified_seconds + VendorDirectory::kRefreshAgeSeconds;
}

// The rule the program's other files follow: beside the program when the user may write
// there and it is not an installed program under /usr (which root could write to).
bool KeepsListBesideProgram(std::u16string_view folder) {
  return IsWritableFolder(folder) && !folder.starts_with(u"/usr/");
}

// Downloads beside the list and renames over it only when the download succeeded, so a
// transfer cut short never costs the list that was there.
void Download(const VendorListSource& source, const WideString& list_file) {
  WideString partial(list_file);
  partial.Append(u".download");
  HttpClient client;
  if (!source.ca_file.IsEmpty()) client.TrustOnly(source.ca_file.view());
  const WideString url = source.Url();
  const int downloaded = client.Download({.url = url.view(),
                                          .agent = VendorListSource::kAgent,
                                          .target_path = partial.view(),
                                          .headers = kHttpAcceptAnyHeader,
                                          .timeout_ms = source.timeout_ms,
                                          .transfer_limit_ms = source.timeout_ms});
  if (downloaded && std::rename(partial.ToUtf8Bytes().c_str(), list_file.ToUtf8Bytes().c_str()) == 0) return;
  DeleteFile(partial.view());
}

}  // namespace

void VendorDirectory::Refresh(std::u16string_view executable_folder, const VendorListSource& source) {
  const WideString folder = ListFolder(executable_folder, KeepsListBesideProgram(executable_folder));
  const WideString list_file = ListFilePath(folder.view());
  if (!source.host.IsEmpty() && IsDue(list_file.view())) {
    CreateFolders(folder.view(), false);
    Download(source, list_file);
  }
  if (Load(list_file.view())) return;
  // An installed program may carry a list beside itself that it cannot refresh.
  if (folder.view() != executable_folder) Load(ListFilePath(executable_folder).view());
}

int VendorDirectory::Load(std::u16string_view list_file) {
  File file;
  if (!file.Open(list_file, File::kRead, 0, File::kShareReadWrite)) return 0;
  WideString line;
  // One byte per character: names keep their bytes as characters U+0000 to U+00FF.
  while (file.ReadLine(line, false)) {
    WideString field;
    if (!line.NextToken(field, u";")) continue;
    VendorEntry entry;
    if (!ReadUnsignedDecimal(field.view(), entry.number)) continue;
    entry.name = line;  // the rest after the field's ";", further ";" included
    entries_.push_back(std::move(entry));
  }
  return 1;
}

int VendorDirectory::VendorText(std::uint32_t number, WideString& text) const {
  for (const auto& entry : entries_) {
    if (entry.number == number) {
      text.Format(u"%u [%s]", number, entry.name);
      return 1;
    }
  }
  text.Format(u"%u", number);
  return 0;
}

}  // namespace quillmar
