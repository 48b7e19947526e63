// Decoded templates kept per device: member types named, hidden members marked, structure bytes split by
// member.
#include "core/structure_catalog.h"

#include <algorithm>
#include <cstdio>

#include "eip/library/api/cip_data_types.h"
#include "eip/library/codes/tag_object_codes.h"

namespace quillmar {
namespace {

constexpr std::uint16_t kArrayBits = 0x6000;
constexpr const char* kHiddenHostPrefix = "ZZZZZZZZZZ";

std::string HexWord(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

bool IsStructureWord(std::uint16_t type_word) {
  return (type_word & cip::kSymbolStructureBit) != 0;
}

}  // namespace

std::string TypeWordName(std::uint16_t type_word,
                         const std::function<std::string(std::uint16_t)>& structure_name) {
  const std::uint16_t code = type_word & cip::kSymbolTypeCodeMask;
  if (IsStructureWord(type_word)) {
    std::string name = structure_name ? structure_name(code) : std::string();
    return name.empty() ? HexWord(type_word) : name;
  }
  if (const CipDataType* type = cipDataTypeOf(code)) return type->name;
  // A BOOL tag may carry its bit position in bits 8-10 of the code.
  if ((code & 0x00FF) == CIP_TYPE_BOOL && code < 0x0800) return "BOOL";
  return HexWord(type_word);
}

std::uint32_t MemberByteSize(const StructureMember& member,
                             const std::function<std::uint32_t(std::uint16_t)>& structure_size) {
  std::uint32_t one = 0;
  if (member.bit) return 1;
  if (member.template_id) {
    one = structure_size ? structure_size(*member.template_id) : 0;
  } else if (const CipDataType* type = cipDataTypeOf(member.type_word & cip::kSymbolTypeCodeMask)) {
    one = type->width;
  } else if ((member.type_word & cip::kSymbolTypeCodeMask) == 0xD3) {
    one = 4;  // a BOOL array travels in DWORDs
  }
  return one * std::max<std::uint32_t>(member.array_size, 1);
}

StructureDefinition DefinitionOf(const TemplateRecord& record) {
  StructureDefinition definition;
  definition.template_id = record.id;
  definition.name = record.name;
  definition.handle = record.handle;
  definition.size = record.structure_size;
  definition.is_string = record.handle == cip::kStringStructureHandle;
  definition.stop_reason = record.stop_reason;
  for (const TemplateMemberRecord& raw : record.members) {
    StructureMember member;
    member.name = raw.name;
    member.type_word = raw.type_word;
    member.offset = raw.offset;
    const std::uint16_t code = raw.type_word & cip::kSymbolTypeCodeMask;
    if (IsStructureWord(raw.type_word)) member.template_id = code;
    if (!IsStructureWord(raw.type_word) && code == CIP_TYPE_BOOL) {
      member.bit = raw.info;
    } else if ((raw.type_word & kArrayBits) != 0 || raw.info > 1) {
      member.array_size = raw.info;
    }
    member.type = TypeWordName(raw.type_word, nullptr);
    member.hidden = member.name.starts_with("__") || member.name.starts_with(kHiddenHostPrefix);
    definition.members.push_back(std::move(member));
  }
  return definition;
}

const StructureDefinition* StructureCatalog::Get(std::uint16_t id) {
  if (auto found = known_.find(id); found != known_.end()) return found->second ? &*found->second : nullptr;
  if (known_.size() >= kMaxTemplates) return nullptr;
  std::optional<StructureDefinition> definition;
  if (auto record = reader_(id)) definition = DefinitionOf(*record);
  auto& slot = known_[id];
  slot = std::move(definition);
  return slot ? &*slot : nullptr;
}

std::vector<std::uint16_t> StructureCatalog::GetWithNested(std::uint16_t id) {
  std::vector<std::uint16_t> order{id};
  for (std::size_t i = 0; i < order.size(); ++i) {
    const StructureDefinition* definition = Get(order[i]);
    if (!definition) continue;
    for (const StructureMember& member : definition->members) {
      if (member.template_id && std::find(order.begin(), order.end(), *member.template_id) == order.end())
        order.push_back(*member.template_id);
    }
  }
  // Nested structures' names are known now: members name them.
  for (const std::uint16_t known : order) {
    auto found = known_.find(known);
    if (found == known_.end() || !found->second) continue;
    for (StructureMember& member : found->second->members) {
      if (!member.template_id) continue;
      auto nested = known_.find(*member.template_id);
      if (nested != known_.end() && nested->second) member.type = nested->second->name;
    }
  }
  return order;
}

std::vector<MemberSlice> StructureCatalog::Split(const StructureDefinition& definition,
                                                 std::span<const std::uint8_t> bytes) {
  std::vector<MemberSlice> slices;
  for (const StructureMember& member : definition.members) {
    if (member.hidden) continue;
    const std::uint32_t size = MemberByteSize(member, [this](std::uint16_t id) {
      const StructureDefinition* nested = Get(id);
      return nested ? nested->size : 0u;
    });
    MemberSlice slice{.member = &member, .bytes = {}};
    if (size != 0 && member.offset <= bytes.size() && size <= bytes.size() - member.offset)
      slice.bytes = bytes.subspan(member.offset, size);
    slices.push_back(slice);
  }
  return slices;
}

}  // namespace quillmar
