// Fuzz target: a structure's template as it comes from a controller and as the program reads it.
// The input is a member count (two bytes) and a definition: at most that many members are kept,
// all of them when nothing broke off, each with a printable name. The same bytes are also read as
// the Template Object's attribute answer and, as text, by the program's template parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "bytes/byte_reader.h"
#include "eip/library/wire/template_definition.h"
#include "eip/tag_directory_reader.h"

using namespace quillmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader reader(std::span<const std::uint8_t>(data, size));
  const std::uint16_t count = reader.u16le();
  if (!reader.ok()) return 0;
  const auto bytes = reader.rest();
  const eip::TemplateDefinition definition = eip::decodeTemplateDefinition(bytes, count);
  if (definition.members.size() > count) std::abort();
  if (definition.stopReason.empty() && (definition.members.size() != count || definition.name.empty()))
    std::abort();
  for (const eip::TemplateMember& member : definition.members) {
    if (member.name.empty()) std::abort();
    for (const char c : member.name) {
      if (c < 0x20 || c > 0x7E || c == ';') std::abort();
    }
  }
  std::string why;
  const auto attributes = eip::decodeTemplateAttributesReply(bytes, &why);
  if (!attributes && why.empty()) std::abort();

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto record = ParseTemplateText(text)) {
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    if (record->members.size() > lines) std::abort();
  }
  return 0;
}
