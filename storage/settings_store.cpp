// Named settings (64-bit numbers, texts, binary blocks) in a per-user keyed store, an INI file or an XML file.
#include "storage/settings_store.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <cstring>
#include <vector>

#include "storage/file_system.h"
#include "text/qt_text.h"

namespace quillmar {
namespace {

// Stores named values in one of three kinds of file, chosen by Open. The keyed and INI kinds share
// a route: Locate turns the base path and sub path into a file and a group, and each read or write
// opens its own QSettings on them. The XML kind works on document_ in memory instead, which Open
// loads and Close writes back. While no kind is set, Locate fails, so reads yield defaults and
// writes return 0.
std::vector<std::u16string_view> PathNames(std::u16string_view path) {
  std::vector<std::u16string_view> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = path.size();
    // Empty pieces from doubled, leading or trailing separators are dropped. The views point into
    // the caller's text, which must outlive them.
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

QString UserConfigFolder() {
  const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative value is ignored, as it would make the settings depend on the current folder.
  if (!configured.isEmpty() && QDir::isAbsolutePath(configured)) return configured;
  return QDir::homePath() + QStringLiteral("/.config");
}

WideString ProgramNameWithoutExtension() {
  std::u16string name(ExecutableName().view());
  CutExtension(name, 3);
  return WideString(name);
}

QString Key(const WideString& group, std::u16string_view name) {
  // QSettings reads "/" as the group separator, so group "A/B" and name "N" address "A/B/N".
  return group.IsEmpty() ? ToQString(name) : ToQString(group) + QLatin1Char('/') + ToQString(name);
}

// A text value as the store holds it; a list that a hand-edited file produced reads joined.
std::optional<QString> TextOf(const QVariant& value) {
  // A missing key stays distinct from a stored empty text, so only the missing one gets the
  // caller's default.
  if (!value.isValid()) return std::nullopt;
  // QSettings splits an unquoted a,b in an INI file into a list; joining gives "a,b" again.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
  if (value.typeId() == QMetaType::QByteArray) return QString::fromUtf8(value.toByteArray());
  return value.toString();
}

}  // namespace

SettingsStore::~SettingsStore() { Close(); }

int SettingsStore::Open(std::uint32_t kind, std::uintptr_t root_key, std::u16string_view base_path,
                        std::optional<std::u16string_view> file_path) {
  // Must come before the members change: an open XML store is still saved under its old
  // file_path_.
  Close();
  if (kind != kRegistry && kind != kIniFile && kind != kXmlFile) return 0;
  kind_ = kind;
  root_key_ = root_key;
  base_path_ = base_path;
  file_path_.Clear();
  if (file_path) {
    file_path_ = *file_path;
  } else if (kind != kRegistry) {
    file_path_ = ProgramNameWithoutExtension();
    file_path_.Append(kind == kIniFile ? u".ini" : u".xml");
  }
  // Only a bare name is placed beside the executable: "set.ini" becomes "/opt/app/set.ini" for a
  // program in /opt/app. A name with either separator is used as it stands.
  if (kind == kIniFile && file_path_.FindChar(u'\\') < 0 && file_path_.FindChar(u'/') < 0) {
    WideString full = ExecutableFolder();
    full.Append(file_path_);
    file_path_ = full;
  }
  if (kind == kXmlFile) {
    if (base_path_.IsEmpty()) base_path_ = ProgramNameWithoutExtension();
    // Unlike the INI kind, a name given by the caller is kept even when it is bare; only the
    // default name goes beside the executable.
    if (!file_path) {
      WideString full = ExecutableFolder();
      full.Append(file_path_);
      file_path_ = full;
    }
    if (!document_.Create(XmlDocument::kNoValidation | XmlDocument::kNoExternals)) return 0;
    const QFileInfo info(ToQString(file_path_));
    // A file that does not exist is no failure: the store starts with the newly created document.
    if (info.exists() && !info.isDir() && !document_.LoadFile(file_path_)) {
      document_.Release();
      return 0;
    }
    // Set only after loading has succeeded, so that Close cannot overwrite a file that failed to
    // load.
    save_at_close_ = true;
  }
  return 1;
}

void SettingsStore::Close() {
  // Needs kind_, file_path_ and the document, so it runs before they are reset. With the flag
  // cleared afterwards, a second Close, such as the destructor's, writes nothing.
  if (kind_ == kXmlFile && save_at_close_) document_.SaveFile(file_path_);
  save_at_close_ = false;
  document_.Release();
  kind_ = 0;
}

WideString SettingsStore::FilePath() const {
  WideString file, group;
  if (kind_ == kXmlFile) return file_path_;
  // The result can be ignored because a failed lookup leaves file empty.
  Locate(std::nullopt, file, group);
  return file;
}

bool SettingsStore::Locate(SubPath sub_path, WideString& file, WideString& group) const {
  group.Clear();
  std::u16string group_text;
  const auto add_group = [&group_text](std::u16string_view name) {
    if (!group_text.empty()) group_text += u'/';
    group_text += name;
  };
  if (kind_ == kIniFile) {
    file = file_path_;
    // A sub path replaces the "Settings" group rather than nesting in it, and it is not split into
    // names as in the keyed kind.
    add_group(sub_path ? *sub_path : std::u16string_view(u"Settings"));
    group = group_text;
    return !file.IsEmpty();
  }
  if (kind_ != kRegistry) return false;
  // "Software\Maker\Program\More": Maker is the folder, Program the file, the rest groups.
  auto names = PathNames(base_path_);
  if (!names.empty() && EqualsNoCase(names.front(), u"Software")) names.erase(names.begin());
  // Both a maker and a program name are needed to form the file path.
  if (names.size() < 2) return false;
  file = FromQString(UserConfigFolder());
  file.Append(u"/");
  file.Append(names[0]);
  file.Append(u"/");
  file.Append(names[1]);
  file.Append(u".conf");
  // Base "Software\Maker\Program\More" with sub path "View\Font" gives Maker/Program.conf and
  // group "More/View/Font".
  for (std::size_t i = 2; i < names.size(); ++i) add_group(names[i]);
  if (sub_path) {
    for (std::u16string_view name : PathNames(*sub_path)) add_group(name);
  }
  group = group_text;
  return true;
}

WideString SettingsStore::XmlPath(SubPath sub_path, std::optional<std::u16string_view> name) const {
  // Base "App", sub path "View" and name "Width" give "App\View\Width".
  WideString path = base_path_;
  if (sub_path) {
    path.Append(u"\\");
    path.Append(*sub_path);
  }
  if (name) {
    path.Append(u"\\");
    path.Append(*name);
  }
  return path;
}

std::uint64_t SettingsStore::ReadNumber(std::u16string_view name, std::uint64_t default_value, SubPath sub_path,
                                        XmlDocument::Node node) {
  if (kind_ == kXmlFile) {
    // A given node is searched directly, and the base path and sub path play no part.
    return node ? document_.ReadNumber(name, default_value, node)
                : document_.ReadNumber(XmlPath(sub_path, name), default_value);
  }
  WideString file, group;
  if (!Locate(sub_path, file, group)) return default_value;
  QSettings settings(ToQString(file), QSettings::IniFormat);
  const auto text = TextOf(settings.value(Key(group, name)));
  if (!text) return default_value;
  return XmlDocument::ParseNumberText(FromQString(*text)).value_or(default_value);
}

int SettingsStore::WriteNumber(std::u16string_view name, std::uint64_t value, SubPath sub_path,
                               XmlDocument::Node node) {
  WideString text;
  // Written as unsigned decimal: -1 passed as a 64-bit value is stored as 18446744073709551615.
  text.Format(u"%I64u", static_cast<unsigned long long>(value));
  return WriteString(name, text, sub_path, node);
}

int SettingsStore::ReadString(std::u16string_view name, WideString& text, std::u16string_view default_text,
                              SubPath sub_path, XmlDocument::Node node) {
  if (kind_ == kXmlFile) {
    const int found = node ? document_.ReadValue(name, text, node) : document_.ReadValue(XmlPath(sub_path, name), text);
    if (!found) text = default_text;
    return found;
  }
  WideString file, group;
  std::optional<QString> value;
  if (Locate(sub_path, file, group)) {
    QSettings settings(ToQString(file), QSettings::IniFormat);
    value = TextOf(settings.value(Key(group, name)));
  }
  if (value) {
    text = FromQString(*value);
  } else {
    text = default_text;
  }
  return kind_ == kIniFile ? 1 : (value ? 1 : 0);
}

int SettingsStore::WriteString(std::u16string_view name, std::u16string_view text, SubPath sub_path,
                               XmlDocument::Node node) {
  if (kind_ == kXmlFile) {
    // The path stops at the node because the name becomes an attribute on it.
    XmlDocument::Node target = node ? node : document_.NodeAt(XmlPath(sub_path, std::nullopt));
    return target ? document_.SetAttribute(target, name, text) : 0;
  }
  WideString file, group;
  if (!Locate(sub_path, file, group)) return 0;
  CreateFolders(file, true);
  QSettings settings(ToQString(file), QSettings::IniFormat);
  settings.setValue(Key(group, name), ToQString(text));
  // setValue only changes QSettings' memory; sync writes the file, so status can report a write
  // error only afterwards.
  settings.sync();
  return settings.status() == QSettings::NoError ? 1 : 0;
}

int SettingsStore::ReadBinary(std::u16string_view name, void* buffer, std::size_t size, SubPath sub_path) {
  if (buffer && size) std::memset(buffer, 0, size);
  WideString file, group;
  if (kind_ == kXmlFile || !Locate(sub_path, file, group)) return 0;
  QSettings settings(ToQString(file), QSettings::IniFormat);
  const QVariant value = settings.value(Key(group, name));
  // Only blocks saved as byte arrays count; plain text typed into the file comes back as a string
  // and is refused.
  if (value.typeId() != QMetaType::QByteArray) return 0;
  const QByteArray bytes = value.toByteArray();
  // A block of another length is refused whole: 16 stored bytes read with size 20 return 0 and
  // leave the buffer zeroed.
  if (static_cast<std::size_t>(bytes.size()) != size) return 0;
  if (size) std::memcpy(buffer, bytes.constData(), size);
  return 1;
}

int SettingsStore::WriteBinary(std::u16string_view name, const void* data, std::size_t size, SubPath sub_path) {
  WideString file, group;
  if (kind_ == kXmlFile || !Locate(sub_path, file, group)) return 0;
  // A null pointer is accepted only for an empty block.
  if (!data && size) return 0;
  CreateFolders(file, true);
  QSettings settings(ToQString(file), QSettings::IniFormat);
  settings.setValue(Key(group, name), QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size)));
  settings.sync();
  return settings.status() == QSettings::NoError ? 1 : 0;
}

}  // namespace quillmar
