// A controller's structures as the program knows them: decoded templates, kept per device and session.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "eip/tag_directory_reader.h"

namespace quillmar {

struct StructureMember {
  std::string name;
  std::string type;  // an elementary type's name, a structure's name, or "0x%04X" when unknown
  std::uint16_t type_word = 0;
  std::uint32_t offset = 0;
  std::uint16_t array_size = 0;              // 0: not an array
  std::optional<unsigned> bit;               // a BOOL member: its bit in the byte at offset
  std::optional<std::uint16_t> template_id;  // a structure member: its template
  // A member the controller keeps for itself (the byte a run of BOOLs is packed into, names
  // beginning "__"): the BOOLs are its rows.
  bool hidden = false;
};

struct StructureDefinition {
  std::uint16_t template_id = 0;
  std::string name;
  std::uint16_t handle = 0;
  std::uint32_t size = 0;
  bool is_string = false;  // the controller STRING (LEN DINT, DATA SINT[82])
  std::vector<StructureMember> members;
  std::string stop_reason;  // the definition broke off; the members before it stand
};

// One member's bytes inside a structure's bytes (for rows per member).
struct MemberSlice {
  const StructureMember* member = nullptr;
  std::span<const std::uint8_t> bytes;  // empty when the structure's bytes end before it
};

// The type's name of a type word from a list or a definition: "DINT", the structure's name
// (`structure_name` gives it for a template id, empty when unknown), else "0xHHHH".
std::string TypeWordName(std::uint16_t type_word,
                         const std::function<std::string(std::uint16_t)>& structure_name);

// Bytes one member takes (an array all its elements; a BOOL one byte; a structure its
// size from `structure_size`, 0 when unknown).
std::uint32_t MemberByteSize(const StructureMember& member,
                             const std::function<std::uint32_t(std::uint16_t)>& structure_size);

class StructureCatalog {
 public:
  // Template ids are 12 bits: a controller has at most this many.
  static constexpr std::size_t kMaxTemplates = 4096;
  using Reader = std::function<std::optional<TemplateRecord>(std::uint16_t)>;

  explicit StructureCatalog(Reader reader) : reader_(std::move(reader)) {}

  // The structure of template `id`, read once (a refusal is remembered too, as nullptr).
  const StructureDefinition* Get(std::uint16_t id);
  // Every structure read so far, by template id.
  const std::map<std::uint16_t, std::optional<StructureDefinition>>& known() const { return known_; }

  // Reads `id` and every structure nested in it; the ids in the order first met.
  std::vector<std::uint16_t> GetWithNested(std::uint16_t id);

  // The visible members of `definition` with their bytes out of one structure's `bytes`.
  std::vector<MemberSlice> Split(const StructureDefinition& definition, std::span<const std::uint8_t> bytes);

 private:
  Reader reader_;
  std::map<std::uint16_t, std::optional<StructureDefinition>> known_;
};

// The decoded form of a template record (type names of nested structures left as "0xHHHH"
// until the catalog names them).
StructureDefinition DefinitionOf(const TemplateRecord& record);

}  // namespace quillmar
