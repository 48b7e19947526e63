// A structured tag's answer turned into the addresses of its members, from the device's templates.
#include "core/structure_expansion.h"

#include <algorithm>

#include "bytes/byte_reader.h"
#include "eip/library/api/cip_data_types.h"
#include "eip/library/codes/tag_object_codes.h"

namespace quillmar {
namespace {

// Structures nested deeper than this are left as one row: a template that names itself
// (directly or round a loop) cannot make the expansion endless.
constexpr unsigned kMaxDepth = 8;
constexpr std::uint32_t kTemplateTimeoutSeconds = 10;
constexpr const char* kProgramPrefix = "Program:";

std::vector<std::string> SplitDots(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = name.find('.', start);
    parts.emplace_back(
        name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

std::string WithoutIndex(const std::string& part) {
  return part.substr(0, part.find('['));
}

}  // namespace

std::optional<std::uint16_t> StructureExpansion::StructureHandleOf(std::span<const std::uint8_t> response) {
  ByteReader reader(response);
  const std::uint8_t marker = reader.u8();
  const std::uint8_t length = reader.u8();
  const std::uint16_t handle = reader.u16le();
  if (!reader.ok() || marker != CIP_STRUCTURE_MARKER || length != CIP_STRUCTURE_MARKER_LENGTH)
    return std::nullopt;
  if (handle == cip::kStringStructureHandle) return std::nullopt;
  return handle;
}

StructureCatalog& StructureExpansion::CatalogOf(std::uint64_t device_key, DeviceOperations& device) {
  reading_ = &device;
  auto found = known_.find(device_key);
  if (found == known_.end()) {
    if (known_.size() >= kMaxDevices) {
      const auto oldest = std::min_element(known_.begin(), known_.end(), [](const auto& a, const auto& b) {
        return a.second.used < b.second.used;
      });
      known_.erase(oldest);
    }
    StructureCatalog catalog([this](std::uint16_t id) -> std::optional<TemplateRecord> {
      return reading_ ? reading_->ReadTemplate(kTemplateTimeoutSeconds, id) : std::nullopt;
    });
    found = known_.emplace(device_key, Known{.catalog = std::move(catalog), .tag_templates = {}, .used = 0})
                .first;
  }
  found->second.used = ++uses_;
  return found->second.catalog;
}

std::optional<std::uint16_t> StructureExpansion::TemplateOfTag(Known& known, const std::string& base,
                                                               const std::string& program) {
  const std::string key = program.empty() ? base : kProgramPrefix + program + "." + base;
  if (auto cached = known.tag_templates.find(key); cached != known.tag_templates.end()) return cached->second;
  std::optional<std::uint16_t> template_id;
  // The walk stops at the tag: a controller's long list is read only as far as it.
  reading_->ListTagScope(kTemplateTimeoutSeconds, program, false, [&](const SymbolRecord& record) {
    if (record.name != base) return true;
    if ((record.type_word & cip::kSymbolStructureBit) != 0)
      template_id = static_cast<std::uint16_t>(record.type_word & cip::kSymbolTypeCodeMask);
    return false;
  });
  known.tag_templates[key] = template_id;
  return template_id;
}

void StructureExpansion::AddMembers(StructureCatalog& catalog, const StructureDefinition& definition,
                                    const std::string& prefix, std::vector<MemberAddress>& rows,
                                    unsigned depth) {
  for (const StructureMember& member : definition.members) {
    if (member.hidden) continue;
    if (rows.size() >= kMaxMembers) return;
    const std::string name = prefix + "." + member.name;
    const StructureDefinition* nested = member.template_id ? catalog.Get(*member.template_id) : nullptr;
    if (nested && !nested->is_string && depth < kMaxDepth) {
      if (member.array_size == 0) {
        AddMembers(catalog, *nested, name, rows, depth + 1);
      } else {
        for (std::uint16_t i = 0; i < member.array_size && rows.size() < kMaxMembers; ++i)
          AddMembers(catalog, *nested, name + "[" + std::to_string(i) + "]", rows, depth + 1);
      }
      continue;
    }
    // An elementary member, a STRING, or a BOOL (one row from its host's bit).
    const std::uint32_t count = member.bit ? 1u : std::max<std::uint32_t>(member.array_size, 1);
    rows.push_back(MemberAddress{.name = name, .element_count = count});
  }
}

std::vector<MemberAddress> StructureExpansion::Expand(std::uint64_t device_key, DeviceOperations& device,
                                                      std::string_view name, std::uint32_t element_count,
                                                      std::uint16_t handle) {
  StructureCatalog& catalog = CatalogOf(device_key, device);
  Known& known = known_.at(device_key);
  std::vector<std::string> parts = SplitDots(name);
  std::string program;
  if (parts.front().starts_with(kProgramPrefix)) {
    if (parts.size() < 2) return {};
    program = parts.front().substr(std::string_view(kProgramPrefix).size());
    parts.erase(parts.begin());
  }
  const auto template_id = TemplateOfTag(known, WithoutIndex(parts.front()), program);
  if (!template_id) return {};
  catalog.GetWithNested(*template_id);
  const StructureDefinition* definition = catalog.Get(*template_id);
  // A member that is itself a structure: its template is the member's.
  for (std::size_t i = 1; i < parts.size() && definition; ++i) {
    const std::string member_name = WithoutIndex(parts[i]);
    const auto member = std::find_if(definition->members.begin(), definition->members.end(),
                                     [&](const StructureMember& m) { return m.name == member_name; });
    definition = member != definition->members.end() && member->template_id
                     ? catalog.Get(*member->template_id)
                     : nullptr;
  }
  if (!definition || definition->handle != handle) return {};

  std::vector<MemberAddress> rows;
  const std::string whole(name);
  if (element_count > 1 && !whole.ends_with("]")) {
    // Several elements of a structure array: each element's members in turn.
    for (std::uint32_t i = 0; i < element_count && rows.size() < kMaxMembers; ++i)
      AddMembers(catalog, *definition, whole + "[" + std::to_string(i) + "]", rows, 0);
  } else {
    AddMembers(catalog, *definition, whole, rows, 0);
  }
  return rows;
}

}  // namespace quillmar
