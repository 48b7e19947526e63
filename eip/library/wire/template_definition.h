// A structure's template: the Template Object's attributes, Read Template pages, and the definition they
// make.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillmar::eip {

// The Template Object's attributes 1, 2, 4 and 5.
struct TemplateAttributes {
  std::uint16_t handle = 0;
  std::uint16_t memberCount = 0;
  std::uint32_t definitionWords = 0;  // the definition's size in 32-bit words
  std::uint32_t structureSize = 0;    // bytes of one structure on the wire
};

// One member as the definition lists it: `info` is the array size of an array member and the
// bit number of a BOOL member; the type word carries a template id when its top bit is set.
struct TemplateMember {
  std::string name;
  std::uint16_t info = 0;
  std::uint16_t typeWord = 0;
  std::uint32_t offset = 0;
};

// The decoded definition; `stopReason` names the fault that ended the decoding (empty when
// it was whole), the members read before it are kept.
struct TemplateDefinition {
  std::string name;
  std::vector<TemplateMember> members;
  std::string stopReason;
};

// Get Attribute List (0x03) of template `templateId`: attributes 1, 2, 4, 5.
std::vector<std::uint8_t> encodeTemplateAttributesRequest(std::uint16_t templateId);
// nullopt with `why` set when an attribute is missing, refused or cut short.
std::optional<TemplateAttributes> decodeTemplateAttributesReply(std::span<const std::uint8_t> data,
                                                                std::string* why);

// Read Template (0x4C) of `byteCount` definition bytes from `offset`.
std::vector<std::uint8_t> encodeReadTemplateRequest(std::uint16_t templateId, std::uint32_t offset,
                                                    std::uint16_t byteCount);

// The definition bytes: memberCount records of 8 bytes (UINT info, UINT type, UDINT offset),
// the template's name up to a NUL (the part before a ';' is the name), then one NUL-ended
// name per member. Bytes after the last name are padding.
TemplateDefinition decodeTemplateDefinition(std::span<const std::uint8_t> bytes, std::uint16_t memberCount);

}  // namespace quillmar::eip
