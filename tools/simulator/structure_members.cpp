// Members of the simulated structured tags: a member's path resolved to its bytes, read and written alone.
#include "tools/simulator/structure_members.h"

#include <algorithm>
#include <vector>

#include "eip/library/api/cip_data_types.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/codes/tag_object_codes.h"

namespace quillmar::simulator {
namespace {

constexpr std::uint16_t kArrayMemberBit = 0x2000;
constexpr std::uint16_t kDwordType = 0xD3;

// "Name[3]" into "Name" and 3; a part without brackets has no index.
struct NamePart {
  std::string name;
  std::optional<std::uint32_t> index;
};

std::optional<NamePart> splitPart(const std::string& part) {
  const auto open = part.find('[');
  if (open == std::string::npos) return NamePart{part, std::nullopt};
  if (part.back() != ']' || open == 0 || part.size() < open + 3) return std::nullopt;
  const std::string digits = part.substr(open + 1, part.size() - open - 2);
  if (digits.empty() || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return NamePart{part.substr(0, open), static_cast<std::uint32_t>(std::stoul(digits))};
}

std::vector<std::string> splitDots(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = name.find('.', start);
    parts.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

}  // namespace

const StructureLayout* StructureMembers::byTemplate(std::uint16_t templateId) const {
  for (const auto& [name, layout] : structures_)
    if (layout.templateId == templateId) return &layout;
  return nullptr;
}

std::optional<MemberPlace> StructureMembers::find(const TagTable& tags, const TagAddress& address) const {
  const std::vector<std::string> parts = splitDots(address.name);
  // The structured tag is the first part, or the first two of a program's tag.
  const std::size_t baseParts = parts.front().starts_with("Program:") ? 2 : 1;
  if (parts.size() <= baseParts) return std::nullopt;
  std::string baseText = parts[0];
  if (baseParts == 2) baseText += "." + parts[1];
  const auto base = splitPart(baseText);
  if (!base) return std::nullopt;
  const auto structure = tagStructures_.find(base->name);
  const auto tag = tags.find(base->name);
  if (structure == tagStructures_.end() || tag == tags.end()) return std::nullopt;
  const auto layoutFound = structures_.find(structure->second);
  if (layoutFound == structures_.end()) return std::nullopt;
  const StructureLayout* layout = &layoutFound->second;
  const std::uint32_t element = base->index.value_or(0);
  if (element >= tag->second.elementCount) return std::nullopt;

  MemberPlace place;
  place.tagName = base->name;
  place.offset = element * layout->size;
  for (std::size_t i = baseParts; i < parts.size(); ++i) {
    if (!layout) return std::nullopt;  // a part after an elementary member
    const auto part = splitPart(parts[i]);
    if (!part) return std::nullopt;
    const auto member = std::find_if(layout->members.begin(), layout->members.end(),
                                     [&](const LaidMember& m) { return m.name == part->name; });
    if (member == layout->members.end()) return std::nullopt;
    const bool last = i + 1 == parts.size();
    const std::uint16_t code = member->typeWord & cip::kSymbolTypeCodeMask & ~kArrayMemberBit;
    const bool isArray = (member->typeWord & kArrayMemberBit) != 0;
    const std::uint32_t count = isArray ? member->info : 1;
    const StructureLayout* nested =
        (member->typeWord & cip::kSymbolStructureBit) != 0 ? byTemplate(member->typeWord & 0x0FFF) : nullptr;
    std::size_t size = 0;
    if (nested)
      size = nested->size;
    else if (code == kDwordType)
      size = 4;
    else if (const CipDataType* type = cipDataTypeOf(code))
      size = type->width;
    if (size == 0) return std::nullopt;
    place.offset += member->offset;
    std::uint32_t first = part->index.value_or(0);
    if (last && !part->index && !address.indexes.empty()) {
      if (address.indexes.size() != 1) return std::nullopt;
      first = address.indexes.front();
    }
    if ((part->index || (last && !address.indexes.empty())) && (!isArray || first >= count))
      return std::nullopt;
    place.offset += first * size;
    if (!last && !part->index && isArray) return std::nullopt;  // a member of an array names its element
    if (!last) {
      layout = nested;
      continue;
    }
    TagDefinition& view = place.view;
    view.name = address.name;
    view.elementCount = static_cast<std::uint16_t>(count - first);
    if (nested) {
      view.structureHandle = nested->handle;
      view.structureSize = nested->size;
    } else {
      view.type = code == kDwordType ? CIP_TYPE_DWORD : static_cast<CipDataTypeCode>(code);
    }
    if (code == CIP_TYPE_BOOL && !nested) {
      place.bit = member->info;
      view.elementCount = 1;
    }
    const auto& bytes = tag->second.values;
    const std::size_t length = place.bit ? 1 : view.elementCount * size;
    if (place.offset + length > bytes.size()) return std::nullopt;
    if (place.bit) {
      view.values = {static_cast<std::uint8_t>((bytes[place.offset] >> *place.bit) & 1u ? 1 : 0)};
    } else {
      view.values.assign(bytes.begin() + static_cast<std::ptrdiff_t>(place.offset),
                         bytes.begin() + static_cast<std::ptrdiff_t>(place.offset + length));
    }
    return place;
  }
  return std::nullopt;
}

eip::MessageRouterResponse StructureMembers::serve(TagTable& tags, MemberPlace place,
                                                   const eip::MessageRouterRequest& request,
                                                   std::size_t maxReplyData) const {
  // The view already starts at the addressed element.
  eip::MessageRouterResponse reply = serveTagBytes(place.view, {}, request, maxReplyData);
  const bool write = request.service == cip::kWriteTag || request.service == 0x53;
  if (!write || reply.generalStatus != cip::kSuccess) return reply;
  auto& bytes = tags.at(place.tagName).values;
  if (place.bit) {
    const auto mask = static_cast<std::uint8_t>(1u << *place.bit);
    bytes[place.offset] =
        place.view.values.front() != 0 ? (bytes[place.offset] | mask) : (bytes[place.offset] & ~mask);
  } else {
    std::copy(place.view.values.begin(), place.view.values.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(place.offset));
  }
  return reply;
}

}  // namespace quillmar::simulator
