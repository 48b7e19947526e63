// The three file steps of an update as one transaction: fetch beside the program as "_new",
// keep the old files as "_old", swap in; any failure puts the folder back as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_client.h"
#include "text/wide_string.h"
#include "update/folder_journal.h"
#include "update/update_answer.h"
#include "update/update_signature.h"
#include "update/zip_extractor.h"

namespace quillmar {

struct UpdateInstallerSettings {
  WideString program_folder;  // with a trailing separator
  WideString desktop_folder;  // with a trailing separator; where files without a name go
  // Without a key no download counts as good, so nothing is ever replaced.
  std::optional<UpdateSignature::PublicKey> key;
  ZipLimits zip_limits{};
  // The largest file an update may fetch; a longer one (announced or not) fails the update.
  std::uint64_t download_cap_bytes = kDefaultDownloadCapBytes;
  // A fetch fails rather than leave less than this free beside the program.
  std::uint64_t keep_free_bytes = 16u << 20;

  static constexpr std::uint64_t kDefaultDownloadCapBytes = 256u << 20;
};

class UpdateInstaller {
 public:
  UpdateInstaller(UpdateInstallerSettings settings, HttpClient& client);
  ~UpdateInstaller();

  // True when every file of the answer could be fetched and installed as far as can be
  // told before fetching: https URLs, plain names, a signature of the right form, a
  // version text that can be signed. The user is asked only about such an update.
  static bool IsInstallable(const UpdateAnswer& answer);

  // Fetches every file in order and verifies each against the signed message of its name,
  // the answer's `version` and its bytes; stops at the first failure, and then deletes
  // every file it fetched. 1 when there was at least one file and all arrived good; they
  // stay open, and are verified and installed from those same open files.
  int Download(const std::vector<UpdateFile>& files, std::u16string_view version);
  // Moves each named file that exists to its "_old" name (an older "_old" file is kept
  // aside until the update is done); a file that is new needs no backup.
  int BackUp(const std::vector<UpdateFile>& files);
  // Unpacks each archive into the program folder, or moves each "_new" file to its name,
  // then keeps the result. A failure here or in `BackUp` undoes every step made so far
  // and deletes the fetched files: the folder is exactly as before.
  int Install(const std::vector<UpdateFile>& files);

  // The downloaded file to start in place of the program (from a url element without a
  // name), on the desktop once the update is installed.
  const std::optional<WideString>& file_to_run() const { return file_to_run_; }

  // Removes what a fetch killed midway left in the folder: the partial files (".<name>" +
  // `kPartialTag` + digits) that no running fetch holds. Called at start.
  static void RemoveLeftovers(std::u16string_view folder);
  static constexpr std::string_view kPartialTag = ".partial-";

  // The name with its extension cut, the suffix and the extension appended
  // ("Quillmar.exe" and "_new" give "Quillmar_new.exe"); the extension runs from the last
  // dot after the last separator up to a "?".
  static WideString NameWithSuffix(std::u16string_view name, std::u16string_view suffix);
  // A name the answer may give: not empty, no folder separator, not "." or "..", no "..",
  // no control characters.
  static bool IsPlainFileName(std::u16string_view name);
  // Only https URLs are fetched.
  static bool IsSecureUrl(std::u16string_view url);
  // The name a file is signed and saved under: the archive name, else its name in the
  // program folder, else the file-name part of the URL.
  static WideString SignedName(const UpdateFile& file);

 private:
  struct Fetched;
  int DownloadOne(const UpdateFile& file, std::u16string_view version);
  void Undo();
  bool PlaceOnDesktop(Fetched& fetched);

  UpdateInstallerSettings settings_;
  HttpClient& client_;
  int folder_fd_ = -1;
  int desktop_fd_ = -1;
  bool installed_ = false;
  std::vector<std::string> backed_up_;  // names moved to their "_old" name by this update
  std::vector<std::unique_ptr<Fetched>> fetched_;
  FolderJournal journal_;
  std::optional<WideString> file_to_run_;
};

}  // namespace quillmar
