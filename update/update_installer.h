// The three file steps of an update: fetch beside the program as "_new", keep the old files as "_old", swap
// in.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "http/http_client.h"
#include "update/update_answer.h"
#include "update/update_signature.h"
#include "text/wide_string.h"

namespace quillmar {

struct UpdateInstallerSettings {
  WideString program_folder;  // with a trailing separator
  WideString desktop_folder;  // with a trailing separator; where files without a name go
  // Without a key no download counts as good, so nothing is ever replaced.
  std::optional<UpdateSignature::PublicKey> key;
};

class UpdateInstaller {
 public:
  UpdateInstaller(UpdateInstallerSettings settings, HttpClient& client)
      : settings_(std::move(settings)), client_(client) {}

  // Fetches every file in order and verifies each; stops at the first failure. 1 when
  // there was at least one file and all of them arrived good. A file that fails its
  // check is deleted again; files fetched before it stay as "_new" beside the program.
  int Download(const std::vector<UpdateFile>& files);
  // Moves each named file to its "_old" name (an older "_old" file goes first).
  int BackUp(const std::vector<UpdateFile>& files);
  // Unpacks each archive into the program folder, or moves each "_new" file to its name.
  int Install(const std::vector<UpdateFile>& files);

  // The downloaded file to start in place of the program (from a url element without a name).
  const std::optional<WideString>& file_to_run() const { return file_to_run_; }

  // The name with its extension cut, the suffix and the extension appended
  // ("Quillmar.exe" and "_new" give "Quillmar_new.exe"); the extension runs from the last
  // dot after the last separator up to a "?".
  static WideString NameWithSuffix(std::u16string_view name, std::u16string_view suffix);
  // A name the answer may give: not empty, no folder separator, not "." or "..", no "..".
  static bool IsPlainFileName(std::u16string_view name);
  // Only https URLs are fetched.
  static bool IsSecureUrl(std::u16string_view url);

 private:
  int DownloadOne(const UpdateFile& file);

  UpdateInstallerSettings settings_;
  HttpClient& client_;
  std::optional<WideString> file_to_run_;
};

}  // namespace quillmar
