// Members of the simulated structured tags: a member's path resolved to its bytes, read and written alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "tools/simulator/structure_layout.h"
#include "tools/simulator/tag_services.h"

namespace quillmar::simulator {

// Where a member lies in its structured tag's bytes, and what it is.
struct MemberPlace {
  std::string tagName;          // the structured tag of the table
  std::size_t offset = 0;       // of the member's first addressed element in the tag's bytes
  TagDefinition view;           // the member as a tag of its own (type, elements, bytes copied)
  std::optional<unsigned> bit;  // a BOOL member: its bit in the byte at offset
};

class StructureMembers {
 public:
  // `structures` by name; `tagStructures` gives the structure of each structured tag.
  StructureMembers(std::map<std::string, StructureLayout> structures,
                   std::map<std::string, std::string> tagStructures)
      : structures_(std::move(structures)), tagStructures_(std::move(tagStructures)) {}

  // The member `address` names ("Pump1.Inner.Count", "Pumps[2].Speed", "Pump1.Hist" with an
  // element segment after it); nullopt when the name is no member of a structured tag.
  std::optional<MemberPlace> find(const TagTable& tags, const TagAddress& address) const;

  // Read or Write Tag (and their fragmented forms) on the member alone: a write changes its
  // bytes (a BOOL its bit) and nothing else of the structure.
  eip::MessageRouterResponse serve(TagTable& tags, MemberPlace place,
                                   const eip::MessageRouterRequest& request, std::size_t maxReplyData) const;

 private:
  const StructureLayout* byTemplate(std::uint16_t templateId) const;

  std::map<std::string, StructureLayout> structures_;
  std::map<std::string, std::string> tagStructures_;
};

}  // namespace quillmar::simulator
