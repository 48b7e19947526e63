// Encoding the Template Object's requests and decoding its attributes and definitions, every length checked.
#include "eip/library/wire/template_definition.h"

#include <algorithm>
#include <cstdio>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/codes/tag_object_codes.h"

namespace quillmar::eip {
namespace {

constexpr std::uint16_t kAskedAttributes[] = {cip::kTemplateHandle, cip::kTemplateMemberCount,
                                              cip::kTemplateDefinitionSize, cip::kTemplateStructureSize};

void templatePath(ByteWriter& request, std::uint16_t templateId) {
  request.u8(3);  // path words
  request.u8(cip::kLogicalClass8);
  request.u8(static_cast<std::uint8_t>(cip::kTemplateClass));
  request.u8(cip::kLogicalInstance16);
  request.u8(0);
  request.u16le(templateId);
}

// A NUL-ended text starting at the reader; nullopt when no NUL comes before the end.
std::optional<std::string> nulEnded(ByteReader& reader) {
  std::string text;
  while (!reader.atEnd()) {
    const std::uint8_t c = reader.u8();
    if (c == 0) return text;
    text.push_back(static_cast<char>(c));
  }
  return std::nullopt;
}

bool printable(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E && c != ';'; });
}

}  // namespace

std::vector<std::uint8_t> encodeTemplateAttributesRequest(std::uint16_t templateId) {
  ByteWriter request;
  request.u8(cip::kGetAttributeList);
  templatePath(request, templateId);
  request.u16le(static_cast<std::uint16_t>(std::size(kAskedAttributes)));
  for (const std::uint16_t attribute : kAskedAttributes) request.u16le(attribute);
  return request.take();
}

std::optional<TemplateAttributes> decodeTemplateAttributesReply(std::span<const std::uint8_t> data,
                                                                std::string* why) {
  ByteReader reader(data);
  const std::uint16_t count = reader.u16le();
  TemplateAttributes attributes;
  unsigned seen = 0;
  for (std::uint16_t i = 0; i < count && reader.ok(); ++i) {
    const std::uint16_t id = reader.u16le();
    const std::uint16_t status = reader.u16le();
    if (!reader.ok()) break;
    if (status != 0) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", status);
      *why = "attribute " + std::to_string(id) + " refused with status " + code;
      return std::nullopt;
    }
    switch (id) {
      case cip::kTemplateHandle:
        attributes.handle = reader.u16le();
        seen |= 1;
        break;
      case cip::kTemplateMemberCount:
        attributes.memberCount = reader.u16le();
        seen |= 2;
        break;
      case cip::kTemplateDefinitionSize:
        attributes.definitionWords = reader.u32le();
        seen |= 4;
        break;
      case cip::kTemplateStructureSize:
        attributes.structureSize = reader.u32le();
        seen |= 8;
        break;
      default:
        *why = "attribute " + std::to_string(id) + " was not asked for";
        return std::nullopt;
    }
  }
  if (!reader.ok()) {
    *why = "template attributes cut short at byte " + std::to_string(data.size());
    return std::nullopt;
  }
  if (seen != 15) {
    *why = "template attributes incomplete (" + std::to_string(count) + " given)";
    return std::nullopt;
  }
  return attributes;
}

std::vector<std::uint8_t> encodeReadTemplateRequest(std::uint16_t templateId, std::uint32_t offset,
                                                    std::uint16_t byteCount) {
  ByteWriter request;
  request.u8(cip::kReadTemplate);
  templatePath(request, templateId);
  request.u32le(offset);
  request.u16le(byteCount);
  return request.take();
}

TemplateDefinition decodeTemplateDefinition(std::span<const std::uint8_t> bytes, std::uint16_t memberCount) {
  TemplateDefinition definition;
  ByteReader reader(bytes);
  // The records are checked against the bytes before room is made for them.
  std::vector<TemplateMember> members;
  if (memberCount * 8u <= bytes.size()) members.resize(memberCount);
  for (TemplateMember& member : members) {
    member.info = reader.u16le();
    member.typeWord = reader.u16le();
    member.offset = reader.u32le();
  }
  if (members.size() != memberCount || !reader.ok()) {
    definition.stopReason = "member records cut short: " + std::to_string(memberCount) + " members need " +
                            std::to_string(memberCount * 8u) + " bytes, the definition has " +
                            std::to_string(bytes.size());
    return definition;
  }
  const auto name = nulEnded(reader);
  if (!name) {
    definition.stopReason = "template name without an end";
    return definition;
  }
  definition.name = name->substr(0, name->find(';'));
  if (!printable(definition.name)) {
    definition.stopReason = "template name empty or unprintable";
    definition.name.clear();
    return definition;
  }
  definition.members.reserve(memberCount);
  for (std::uint16_t i = 0; i < memberCount; ++i) {
    auto memberName = nulEnded(reader);
    if (!memberName || !printable(*memberName)) {
      definition.stopReason = "member " + std::to_string(i) + " of " + std::to_string(memberCount) +
                              (memberName ? " has an empty or unprintable name" : " has no name");
      return definition;
    }
    members[i].name = std::move(*memberName);
    definition.members.push_back(std::move(members[i]));
  }
  return definition;
}

}  // namespace quillmar::eip
