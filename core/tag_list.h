// Entries of a controller's tag list as the program shows them: name, type, dimensions and scope.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/structure_catalog.h"
#include "eip/tag_directory_reader.h"

namespace quillmar {

struct TagListEntry {
  std::string name;   // as a tag field takes it: "Level", or "Program:Main.Level" for a program's
  std::string type;   // "DINT", a structure's name, or "0xHHHH"
  std::string dims;   // "" for one element, "10", "2,3"
  std::string scope;  // "controller", or the program's name
  std::uint16_t type_word = 0;
  std::optional<std::uint16_t> template_id;  // a structured tag's template
};

// The program of a controller-scope entry "Program:NAME"; nullopt for any other entry.
std::optional<std::string> ProgramOfEntry(const SymbolRecord& record);

// The entry of `record` in `program`'s list (empty: the controller's); the structure's name
// comes from the catalog, which reads its template the first time.
TagListEntry MakeTagListEntry(const SymbolRecord& record, const std::string& program,
                              StructureCatalog& catalog);

}  // namespace quillmar
