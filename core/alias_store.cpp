// The user's aliases of addresses, loaded from and saved to the alias file beside the program.
#include "core/alias_store.h"

#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <unordered_map>
#include <unordered_set>

#include "storage/file_system.h"
#include "text/qt_text.h"
#include "storage/xml_document.h"

namespace quillmar {
namespace {

Q_LOGGING_CATEGORY(kAliasLog, "quillmar.aliases", QtWarningMsg)

constexpr std::uint32_t kXmlFlags = XmlDocument::kNoValidation | XmlDocument::kNoExternals;

// A key as text, the same for every key that Matches it (tag names folded), for look-ups.
std::u16string KeyText(const AliasKey& key) {
  if (key.is_tag) {
    std::u16string text = u"t";
    for (const char16_t c : key.tag_name.view()) text.push_back(FoldCase(c));
    return text;
  }
  std::u16string text = u"e";
  for (const std::uint32_t number : {key.class_id, key.instance, key.attribute}) {
    text.push_back(static_cast<char16_t>(number >> 16));
    text.push_back(static_cast<char16_t>(number & 0xFFFF));
  }
  return text;
}

bool SameData(const AliasData& a, const AliasData& b) {
  return a.text == b.text && a.minimum == b.minimum && a.maximum == b.maximum && a.flags == b.flags;
}

// The index of the first record of each key: the one that look-ups find.
std::unordered_map<std::u16string, std::size_t> FirstOfEachKey(const std::vector<AliasRecord>& records) {
  std::unordered_map<std::u16string, std::size_t> first;
  first.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) first.try_emplace(KeyText(records[i].key), i);
  return first;
}

// Applies to `current` (the file as it is now) what changed from `loaded` to `mine`: a key
// whose record is new or differs here takes this store's record (in place of the file's
// first record with the key, or appended); a key that was loaded and is gone here is removed.
// Records this store did not touch stay as the file has them, whoever wrote them.
void ApplyChanges(const std::vector<AliasRecord>& loaded, const std::vector<AliasRecord>& mine,
                  std::vector<AliasRecord>& current) {
  const auto loaded_first = FirstOfEachKey(loaded);
  const auto mine_first = FirstOfEachKey(mine);
  auto current_first = FirstOfEachKey(current);
  for (std::size_t i = 0; i < mine.size(); ++i) {
    const std::u16string key = KeyText(mine[i].key);
    if (mine_first.at(key) != i) continue;  // hidden behind an earlier record of its key
    const auto before = loaded_first.find(key);
    if (before != loaded_first.end() && SameData(loaded[before->second].data, mine[i].data)) continue;
    const auto there = current_first.find(key);
    if (there != current_first.end()) {
      current[there->second].data = mine[i].data;
    } else {
      current_first.emplace(key, current.size());
      current.push_back(mine[i]);
    }
  }
  std::unordered_set<std::u16string> removed;
  for (const auto& [key, index] : loaded_first) {
    if (!mine_first.contains(key)) removed.insert(key);
  }
  if (!removed.empty()) {
    std::erase_if(current, [&](const AliasRecord& record) { return removed.contains(KeyText(record.key)); });
  }
}

int WriteFile(std::u16string_view file_path, const std::vector<AliasRecord>& records) {
  XmlDocument document;
  if (!document.Create(kXmlFlags)) return 0;
  XmlDocument::Node root = nullptr;
  XmlDocument::Node list = nullptr;
  if (document.AddElement(nullptr, u"Quillmar", std::nullopt, &root) &&
      document.AddElement(root, u"AddressAlias", std::nullopt, &list)) {
    WideString number;
    for (const AliasRecord& record : records) {
      XmlDocument::Node alias = nullptr;
      if (!document.AddElement(list, u"Alias", record.data.text.view(), &alias)) continue;
      const auto set = [&](std::u16string_view name, std::u16string_view format, auto value) {
        number.Format(format, value);
        document.SetAttribute(alias, name, number);
      };
      set(u"Class", u"%u", record.key.class_id);
      set(u"Object", u"%u", record.key.instance);
      set(u"Attribute", u"%u", record.key.attribute);
      set(u"Min", u"%d", record.data.minimum);
      set(u"Max", u"%d", record.data.maximum);
      set(u"Flags", u"%u", record.data.flags);
      if (record.key.is_tag) document.SetAttribute(alias, u"Tag", record.key.tag_name);
    }
  }
  document.WriteNumber(u"Quillmar\\AutoSaved", 1);
  // Written to a new file that then takes the old one's place: whole or not at all.
  return document.SaveFile(file_path);
}

}  // namespace

WideString AliasStore::DefaultFilePath() {
  WideString path = ProgramDataFolder();
  path.Append(kFileName);
  return path;
}

AliasKey AliasStore::KeyOf(const AddressEntry& entry, bool epath_form) {
  if (epath_form) return AliasKey::ForAddress(entry.class_id, entry.instance, entry.attribute);
  return AliasKey::ForTag(entry.tag_name);
}

bool AliasStore::ReadFile(std::u16string_view file_path, std::vector<AliasRecord>& records, bool& exists) {
  exists = false;
  XmlDocument document;
  if (!document.Create(kXmlFlags)) return true;
  if (!QFileInfo::exists(ToQString(file_path))) return true;
  exists = true;
  // Unreadable or not well-formed: to be left exactly as it is.
  if (!document.LoadFile(file_path, kMaxFileBytes)) return false;
  document.Enumerate(u"Quillmar\\AddressAlias", [&](int kind, XmlDocument::Node node, std::u16string_view,
                                                    std::u16string_view text) {
    // Attributes of AddressAlias are no records, and neither are comments or stray text.
    if (kind != XmlDocument::kChildNode || XmlDocument::NodeName(node).view().starts_with(u"#")) return 0;
    AliasRecord record;
    record.data.flags = static_cast<std::uint32_t>(document.ReadNumber(u"Flags", 0, node));
    record.data.maximum = static_cast<std::int32_t>(document.ReadNumber(u"Max", 0, node));
    record.data.minimum = static_cast<std::int32_t>(document.ReadNumber(u"Min", 0, node));
    record.key.attribute = static_cast<std::uint32_t>(document.ReadNumber(u"Attribute", 0, node));
    record.key.instance = static_cast<std::uint32_t>(document.ReadNumber(u"Object", 0, node));
    record.key.class_id = static_cast<std::uint32_t>(document.ReadNumber(u"Class", 0, node));
    WideString tag_name;
    if (document.ReadValue(u"Tag", tag_name, node)) record.key = AliasKey::ForTag(tag_name);
    record.data.text = text;
    records.push_back(std::move(record));
    return 0;
  });
  // A file without AutoSaved 1 is kept by hand: its aliases are shown, never written.
  return document.ReadNumber(u"Quillmar\\AutoSaved", 0) != 0;
}

void AliasStore::LoadAliases(std::u16string_view file_path) {
  bool exists = false;
  if (!ReadFile(file_path, records_, exists)) no_save_ = true;
  loaded_ = records_;
}

int AliasStore::SaveAliases(std::u16string_view file_path, int lock_wait_ms) {
  if (no_save_) {
    records_.clear();
    loaded_.clear();
    return 0;
  }
  // Another instance saving at the same moment is waited for; it holds the lock for well
  // under a second with a file within the size limit. A holder that has died leaves a stale
  // lock, which is taken over at once; a living one is never pushed aside, however long it
  // takes, since its file would then replace this save's or the other way round.
  QLockFile lock(ToQString(file_path) + QStringLiteral(".lock"));
  lock.setStaleLockTime(0);
  if (!lock.tryLock(lock_wait_ms)) {
    qCWarning(kAliasLog).noquote() << "The aliases were not saved: another instance held"
                                   << ToQString(file_path) << "for longer than" << lock_wait_ms / 1000
                                   << "s; they are kept for the next save";
    return kSaveLocked;
  }
  std::vector<AliasRecord> current;
  bool exists = false;
  if (!ReadFile(file_path, current, exists)) {
    // Become hand-kept or unreadable since it was loaded: left as it is, on purpose.
    records_.clear();
    loaded_.clear();
    return 0;
  }
  ApplyChanges(loaded_, records_, current);
  if (!WriteFile(file_path, current)) {
    qCWarning(kAliasLog).noquote() << "The aliases could not be written to" << ToQString(file_path)
                                   << "; they are kept for the next save";
    return kSaveFailed;
  }
  records_.clear();
  loaded_.clear();
  return 1;
}

int AliasStore::LookupAlias(const AliasKey& key, AliasData& data) const {
  for (const AliasRecord& record : records_) {
    if (record.key.Matches(key)) {
      data = record.data;
      return 1;
    }
  }
  return 0;
}

int AliasStore::LookupAlias(std::uint32_t class_id, std::uint32_t instance, std::uint32_t attribute,
                            WideString* text, std::int32_t* minimum, std::int32_t* maximum,
                            std::uint32_t* flags) const {
  AliasData data;
  if (!LookupAlias(AliasKey::ForAddress(class_id, instance, attribute), data)) return 0;
  if (text) *text = data.text;
  if (minimum) *minimum = data.minimum;
  if (maximum) *maximum = data.maximum;
  if (flags) *flags = data.flags;
  return 1;
}

void AliasStore::SetAliasText(const AliasKey& key, std::u16string_view text) {
  for (AliasRecord& record : records_) {
    if (record.key.Matches(key)) {
      record.data.text = text;
      return;
    }
  }
  AliasRecord record;
  record.key = key;
  record.data.text = text;
  records_.push_back(std::move(record));
}

void AliasStore::RemoveAlias(const AliasKey& key) {
  std::erase_if(records_, [&](const AliasRecord& record) { return record.key.Matches(key); });
}

void AliasStore::SetAliasText(std::uint32_t class_id, std::uint32_t instance, std::uint32_t attribute,
                              std::u16string_view text) {
  SetAliasText(AliasKey::ForAddress(class_id, instance, attribute), text);
}

}  // namespace quillmar
