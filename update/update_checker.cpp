// Start rules, the check on its worker thread, and the restart after an update.
#include "update/update_checker.h"

#include <QLocale>
#include <QProcess>
#include <QString>

#include "http/http_client.h"
#include "http/machine_identifier.h"
#include "storage/file_system.h"
#include "text/qt_text.h"
#include "update/update_answer.h"
#include "update/update_installer.h"
#include "update/zip_extractor.h"

namespace quillmar {

namespace {

constexpr std::u16string_view kAgent = u"AutoUpdate";

WideString WithTrailingSeparator(WideString folder) {
  if (!folder.IsEmpty()) folder.EnsureTrailing(u'/');
  return folder;
}

WideString DesktopFolder(const WideString& chosen) {
  WideString folder = chosen;
  if (folder.IsEmpty()) KnownFolder(kDesktopFolder, folder);
  return WithTrailingSeparator(folder);
}

// Everything but the unreserved characters of a URL as %XX of its UTF-8 bytes.
WideString PercentEncoded(std::u16string_view text) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string encoded;
  for (unsigned char byte : WideString(text).ToUtf8Bytes()) {
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                            byte == '~';
    if (unreserved) {
      encoded.push_back(static_cast<char16_t>(byte));
    } else {
      encoded += {u'%', kHex[byte >> 4], kHex[byte & 0x0F]};
    }
  }
  return WideString(encoded);
}

}  // namespace

WideString UpdateChecker::QueryText(const UpdateCheckSettings& settings, std::u16string_view machine_id,
                                    std::u16string_view language) {
  const char16_t separator = settings.query_url.FindChar(u'?') >= 0 ? u'&' : u'?';
  const WideString version = settings.own_version.Text();
  WideString query;
  if (settings.options & UpdateCheckSettings::kInventoryQuery) {
    WideString inventory;
    inventory.Format(
        u"<Tarvolk><Inventory><Item Type=\"%s\" Name=\"%s\" Version=\"%s\" /></Inventory></Tarvolk>",
        settings.item_type, settings.item_name, version);
    query.Format(u"%s%ca=updates&d=0&f=16&l=%s&g=%s&i=%s", settings.query_url, separator,
                 PercentEncoded(language), PercentEncoded(machine_id), PercentEncoded(inventory.view()));
  } else {
    query.Format(u"%s%cv=%s&id=%s", settings.query_url, separator, PercentEncoded(version.view()),
                 PercentEncoded(machine_id));
  }
  return query;
}

bool UpdateChecker::IsInstalledProgram(std::u16string_view program_folder) {
  return program_folder.starts_with(u"/usr/") || !IsWritableFolder(program_folder);
}

WideString UpdateChecker::UserLanguage() {
  const QString name = QLocale::system().name();
  if (name.size() < 2 || name == QStringLiteral("C") || name.startsWith(QStringLiteral("C."))) return u"en";
  return WideString(FromQString(name.left(2).toLower()));
}

void UpdateChecker::Start(UpdateCheckSettings settings, UpdateOwner& owner) {
  Stop();
  settings_ = std::move(settings);
  if (settings_.program_folder.IsEmpty()) settings_.program_folder = ExecutableFolder();
  if (settings_.program_name.IsEmpty()) settings_.program_name = ExecutableName();
  settings_.program_folder = WithTrailingSeparator(settings_.program_folder);
  // What an update killed midway (a power cut, SIGKILL) left behind goes first.
  UpdateInstaller::RemoveLeftovers(settings_.program_folder.view());
  UpdateInstaller::RemoveLeftovers(DesktopFolder(settings_.desktop_folder).view());
  if (settings_.query_url.IsEmpty() || IsInstalledProgram(settings_.program_folder.view())) return;

  const std::uint32_t kind = (settings_.options & UpdateCheckSettings::kIniTimeStamp)
                                 ? SettingsStore::kIniFile
                                 : SettingsStore::kRegistry;
  if (!store_.Open(kind, settings_.root_key, settings_.key_path.view())) return;
  if (!IsCheckDue()) return;

  owner_ = &owner;
  hooked_ = owner.Hook();
  if (settings_.options & UpdateCheckSettings::kConfigureOnly) return;
  stopping_ = false;
  worker_ = std::thread([this] { Check(); });
}

bool UpdateChecker::IsCheckDue() {
  if (settings_.time_stamp_name.IsEmpty()) return true;
  const auto stored = static_cast<std::uint32_t>(store_.ReadNumber(settings_.time_stamp_name.view(), 0));
  if (stored == UpdateCheckSettings::kResetTimeStamp) {
    // A way to ask for a check at the next start without checking at this one.
    store_.WriteNumber(settings_.time_stamp_name.view(), 0);
    return false;
  }
  const std::int64_t now = settings_.clock();
  if (!(settings_.options & UpdateCheckSettings::kIgnoreInterval) &&
      static_cast<std::int64_t>(stored) + UpdateCheckSettings::kIntervalSeconds >= now) {
    return false;
  }
  store_.WriteNumber(settings_.time_stamp_name.view(), static_cast<std::uint64_t>(now));
  return true;
}

void UpdateChecker::Stop() {
  stopping_ = true;
  if (owner_ != nullptr) owner_->Cancel();
  // The worker never waits for this thread once the questions are cancelled, so a
  // plain join cannot deadlock; a transfer in progress ends at its next progress report.
  if (worker_.joinable()) worker_.join();
  if (owner_ != nullptr && hooked_) owner_->Unhook();
  hooked_ = false;
  owner_ = nullptr;
  store_.Close();
}

void UpdateChecker::WaitForCheck() {
  if (worker_.joinable()) worker_.join();
}

void UpdateChecker::Check() {
  const bool inventory = (settings_.options & UpdateCheckSettings::kInventoryQuery) != 0;
  const WideString machine_id =
      settings_.machine_id.IsEmpty()
          ? MachineIdentifier::ForThisMachine(MachineIdentifier::kPurposeUpdateQuery)
          : settings_.machine_id;
  const WideString language = settings_.language.IsEmpty() ? UserLanguage() : settings_.language;
  const WideString query = QueryText(settings_, machine_id.view(), language.view());

  HttpClient client;
  client.RequireHttps(true);
  client.CancelWith(&stopping_);
  client.TrustOnly(settings_.ca_file.view());
  client.SetLimits(settings_.http_limits);
  // No progress callback, so no cookies: the check has no use for them, and a cookie the
  // update host set would let it follow one machine from check to check.
  WideString answer_text;
  if (!client.Get({.url = query.view(), .agent = kAgent}, answer_text)) return;

  UpdateAnswer answer;
  if (!answer.Load(answer_text.view(), inventory, language.view())) return;
  if (!answer.version.IsNewerThan(settings_.own_version)) return;

  WideString declined_name = settings_.time_stamp_name;
  declined_name.Append(u"Version");
  if (!settings_.time_stamp_name.IsEmpty()) {
    WideString declined;
    if (store_.ReadString(declined_name.view(), declined, u"") && declined == answer.version_text) return;
  }
  // Without the maker's key no file could pass its check, and an answer that names an
  // http URL, a name with a separator or lacks a signature can never be installed: the
  // user is not asked about an update that cannot be.
  if (!settings_.key || !UpdateInstaller::IsInstallable(answer)) return;

  UpdateQuestionTexts texts{answer.title, answer.information, answer.help_url};
  if (!owner_->Ask(UpdateQuestion::kUpdate, texts)) {
    if (!settings_.time_stamp_name.IsEmpty() && !stopping_) {
      store_.WriteString(declined_name.view(), answer.version_text.view());
    }
    return;
  }

  UpdateInstaller installer({.program_folder = settings_.program_folder,
                             .desktop_folder = DesktopFolder(settings_.desktop_folder),
                             .key = settings_.key,
                             .zip_limits = settings_.zip_limits,
                             .download_cap_bytes = settings_.download_cap_bytes},
                            client);
  // A failure in any step leaves the program folder exactly as it was.
  if (!installer.Download(answer.files, answer.version_text.view()) || !installer.BackUp(answer.files) ||
      !installer.Install(answer.files)) {
    return;
  }

  if (!answer.restart) return;  // the new files take effect at the next start
  if (!answer.restart->IsEmpty()) {
    texts.text = *answer.restart;
    texts.help_url.Clear();
    if (!owner_->Ask(UpdateQuestion::kRestart, texts)) return;
  }
  if (installer.file_to_run()) {
    owner_->OpenFile(installer.file_to_run()->view());
  } else if (!StartProgram(answer.execute)) {
    return;  // closing would leave the user without the program
  }
  owner_->RequestClose();
}

bool UpdateChecker::StartProgram(const std::optional<WideString>& execute) {
  // The answer may name another program, but only one inside the program folder.
  if (execute && !ZipExtractor::IsContainedPath(execute->ToUtf8Bytes())) return false;
  WideString program = settings_.program_folder;
  program.Append(execute ? execute->view() : settings_.program_name.view());
  return QProcess::startDetached(ToQString(program.view()), {}, ToQString(settings_.program_folder.view()));
}

}  // namespace quillmar
