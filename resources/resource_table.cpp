// Resource storage, string-table block encoding and the localized look-up chain.
#include "resources/resource_table.h"

#include "resources/io_string_table.h"

namespace quillmar {

void ResourceTable::Add(unsigned type, unsigned name, unsigned language, std::vector<std::uint8_t> data) {
  resources_[{type, name, language}] = std::move(data);
}

const std::vector<std::uint8_t>* ResourceTable::Lookup(unsigned type, unsigned name, unsigned language) const {
  const auto it = resources_.find({type, name, language});
  return it == resources_.end() ? nullptr : &it->second;
}

namespace {

void AppendUnit(std::vector<std::uint8_t>& block, char16_t unit) {
  block.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  block.push_back(static_cast<std::uint8_t>(unit >> 8));
}

void AddLanguageBlocks(ResourceTable& table, unsigned language,
                       const std::map<unsigned, std::u16string_view>& texts) {
  std::map<unsigned, std::vector<std::u16string_view>> blocks;
  for (const auto& [id, text] : texts) {
    auto& entries = blocks[id / 16 + 1];
    entries.resize(16);
    entries[id % 16] = text;
  }
  for (const auto& [name, entries] : blocks) {
    std::vector<std::uint8_t> data;
    for (const auto& text : entries) {
      const std::size_t count = std::min<std::size_t>(text.size(), 0xFFFF);
      AppendUnit(data, static_cast<char16_t>(count));
      for (std::size_t i = 0; i < count; ++i) AppendUnit(data, text[i]);
    }
    table.Add(kResourceTypeString, name, language, std::move(data));
  }
}

}  // namespace

ResourceTable ResourceTable::FromStringTable(const std::vector<StringTableEntry>& entries) {
  std::map<unsigned, std::u16string_view> english, german, greek;
  for (const auto& entry : entries) {
    if (!entry.english.empty()) english[entry.id] = entry.english;
    if (!entry.german.empty()) german[entry.id] = entry.german;
    if (!entry.greek.empty()) greek[entry.id] = entry.greek;
  }
  ResourceTable table;
  AddLanguageBlocks(table, kLanguageEnglishUk, english);
  AddLanguageBlocks(table, kLanguageGerman, german);
  AddLanguageBlocks(table, kLanguageGreek, greek);
  return table;
}

const ResourceTable& ResourceTable::Program() {
  static const ResourceTable table = [] {
    std::vector<StringTableEntry> entries = ProgramStringTable();
    entries.insert(entries.end(), IoStringTable().begin(), IoStringTable().end());
    return FromStringTable(entries);
  }();
  return table;
}

const std::uint8_t* FindLocalizedResource(const ResourceTable& table, unsigned type, unsigned name,
                                          unsigned language, std::size_t* size) {
  const unsigned chain[] = {language, (language & 0x3FF) | 0x400, language & 0x3FF, 1033, 2057, 9, 1031};
  for (unsigned candidate : chain) {
    const auto* data = table.Lookup(type, name, candidate);
    if (data == nullptr || data->empty()) continue;
    if (size != nullptr) *size = data->size();
    return data->data();
  }
  return nullptr;
}

}  // namespace quillmar
