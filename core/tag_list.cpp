// Turning a controller's list records into the entries shown: type names from the catalog, scopes,
// dimensions.
#include "core/tag_list.h"

#include "eip/library/codes/tag_object_codes.h"

namespace quillmar {

std::optional<std::string> ProgramOfEntry(const SymbolRecord& record) {
  constexpr std::string_view kPrefix = "Program:";
  if (!record.name.starts_with(kPrefix) || record.name.size() == kPrefix.size() ||
      record.name.find('.') != std::string::npos)
    return std::nullopt;
  return record.name.substr(kPrefix.size());
}

TagListEntry MakeTagListEntry(const SymbolRecord& record, const std::string& program,
                              StructureCatalog& catalog) {
  TagListEntry entry;
  entry.name = program.empty() ? record.name : "Program:" + program + "." + record.name;
  entry.scope = program.empty() ? "controller" : program;
  entry.type_word = record.type_word;
  if ((record.type_word & cip::kSymbolStructureBit) != 0)
    entry.template_id = static_cast<std::uint16_t>(record.type_word & cip::kSymbolTypeCodeMask);
  entry.type = TypeWordName(record.type_word, [&catalog](std::uint16_t id) {
    const StructureDefinition* definition = catalog.Get(id);
    return definition ? definition->name : std::string();
  });
  const unsigned count = (record.type_word >> cip::kSymbolDimensionShift) & 0x3;
  for (unsigned i = 0; i < count; ++i) {
    if (i != 0) entry.dims += ",";
    entry.dims += std::to_string(record.dimensions[i]);
  }
  return entry;
}

}  // namespace quillmar
