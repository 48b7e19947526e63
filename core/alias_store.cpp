// The user's aliases of addresses, loaded from and saved to the alias file beside the program.
#include "core/alias_store.h"

#include <QFileInfo>

#include "storage/file_system.h"
#include "text/qt_text.h"
#include "storage/xml_document.h"

namespace quillmar {
namespace {

constexpr std::uint32_t kXmlFlags = XmlDocument::kNoValidation | XmlDocument::kNoExternals;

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

void AliasStore::LoadAliases(std::u16string_view file_path) {
  XmlDocument document;
  if (!document.Create(kXmlFlags)) return;
  if (!QFileInfo::exists(ToQString(file_path))) return;
  if (!document.LoadFile(file_path)) {
    // Unreadable or not well-formed: leave the file exactly as it is.
    no_save_ = true;
    return;
  }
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
    records_.push_back(std::move(record));
    return 0;
  });
  if (document.ReadNumber(u"Quillmar\\AutoSaved", 0) == 0) no_save_ = true;
}

int AliasStore::SaveAliases(std::u16string_view file_path) {
  int saved = 0;
  XmlDocument document;
  if (!no_save_ && document.Create(kXmlFlags)) {
    XmlDocument::Node root = nullptr;
    XmlDocument::Node list = nullptr;
    if (document.AddElement(nullptr, u"Quillmar", std::nullopt, &root) &&
        document.AddElement(root, u"AddressAlias", std::nullopt, &list)) {
      WideString number;
      for (const AliasRecord& record : records_) {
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
    saved = document.SaveFile(file_path);
  }
  records_.clear();
  return saved;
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

void AliasStore::SetAliasText(std::uint32_t class_id, std::uint32_t instance, std::uint32_t attribute,
                              std::u16string_view text) {
  SetAliasText(AliasKey::ForAddress(class_id, instance, attribute), text);
}

}  // namespace quillmar
