// Log file placement, line framing and the one-line hex dump.
#include "storage/log_file.h"

#include "storage/file.h"
#include "storage/file_system.h"

namespace quillmar {

bool LogFile::TryPath(const WideString& folder, std::u16string_view file_name) {
  WideString path;
  path.Format(u"%s%s", folder, file_name);
  if (path.IsEmpty()) return false;
  CreateFolders(path.view(), true);
  // The trial open must leave nothing behind: a file it created goes again at close.
  const bool existed = IsFile(path.view());
  File trial;
  if (!trial.Open(path.view(), File::kWriteAlways, existed ? 0 : File::kDeleteWhenClosed, File::kShareReadWrite)) {
    return false;
  }
  trial.Close();
  path_ = path;
  return true;
}

void LogFile::SetFile(std::u16string_view folder, std::optional<std::u16string_view> file_name,
                      bool use_executable_folder) {
  path_.Clear();
  const std::u16string_view name = file_name.value_or(u"Log.txt");
  WideString base = use_executable_folder ? ExecutableFolder() : WideString(folder);
  if (!base.IsEmpty()) base.EnsureTrailing(u'/');
  WideString probe;
  probe.Format(u"%s%s", base, name);
  if (probe.IsEmpty()) return;
  if (TryPath(base, name)) return;

  // The per-user data folder, under the executable's name without its extension.
  WideString fallback;
  if (!KnownFolder(kLocalAppDataFolder, fallback)) return;
  std::u16string program = ExecutableName().str();
  CutExtension(program, 3);
  fallback.EnsureTrailing(u'/');
  fallback.Append(program);
  fallback.EnsureTrailing(u'/');
  // A user-chosen full path passed as the name keeps only its file name here.
  if (!TryPath(fallback, FileNamePart(name))) path_.Clear();
}

int LogFile::WriteText(std::u16string_view text) {
  if ((flags_ & kLoggingOff) || path_.IsEmpty()) return 0;
  File file;
  if (!file.Open(path_.view(), File::kWriteAlways, 0, File::kShareReadWrite)) return 0;
  if (file.Size() == 0 && !file.WriteUtf8Mark()) return 0;
  if (!file.Seek(2, 0)) return 0;
  WideString line(text);
  if (line.IsEmpty() || line[line.TextLength() - 1] != u'\n') {
    line.Append(u"\r\n");
  } else if (line.TextLength() < 2 || line[line.TextLength() - 2] != u'\r') {
    line.Insert(line.TextLength() - 1, u"\r");
  }
  const std::string bytes = line.ToUtf8Bytes();
  return file.Write(bytes.size(), bytes.data());
}

void LogFile::HexDump(const std::uint8_t* bytes, std::size_t count, int /*options*/, WideString& out) {
  // Only the one-line form is used by the program; every option value produces it.
  if (bytes == nullptr) count = 0;
  for (std::size_t row = 0; row < count; row += 16) {
    std::u16string text;
    for (std::size_t column = 0; column < 16; ++column) {
      const std::size_t at = row + column;
      if (at < count) {
        static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
        text.push_back(kDigits[bytes[at] >> 4]);
        text.push_back(kDigits[bytes[at] & 0x0F]);
        if (column < 15) {
          const bool group_end = (column == 3 || column == 7 || column == 11) && at + 1 < count;
          text.push_back(group_end ? u'-' : u' ');
        }
      } else {
        text.append(u"   ");
      }
    }
    out.Append(text);
    out.Append(u"  ");
  }
}

}  // namespace quillmar
