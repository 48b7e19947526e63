// A structure laid out as a controller lays it out: member offsets, BOOL bits, the template's definition
// bytes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/simulator/tag_directory_config.h"

namespace quillmar::simulator {

struct LaidMember {
  std::string name;
  std::uint16_t info = 0;  // array size, or a BOOL's bit number
  std::uint16_t typeWord = 0;
  std::uint32_t offset = 0;
};

struct StructureLayout {
  std::string name;
  std::uint16_t templateId = 0;
  std::uint16_t handle = 0;
  std::uint32_t size = 0;       // bytes of one structure
  std::uint32_t alignment = 4;  // of the structure as a member of another
  std::vector<LaidMember> members;
  std::vector<std::uint8_t> definition;  // Read Template's bytes, padded to 32-bit words
};

// The rule (ours, close to what controllers do):
// - a BOOL member takes the next bit of a hidden SINT member named "ZZZZZZZZZZ<Structure><n>"
//   that the BOOLs directly before it opened (eight bits each); any other member closes it;
// - BOOL[N] (N a multiple of 32) is a DWORD array of N/32 elements;
// - an elementary member is aligned to its own size (1, 2, 4 or 8 bytes), an array member to at
//   least 4, a structure member (STRING included) to its structure's alignment (4, or 8 when it
//   holds an 8-byte member);
// - the structure's size is rounded up to its alignment.
// Nested structures must be laid out before (`known`, by name). The error names the member.
std::optional<StructureLayout> layOutStructure(const StructureDeclaration& declared, std::uint16_t templateId,
                                               const std::map<std::string, StructureLayout>& known,
                                               std::string* error);

// The controller STRING: LEN DINT at 0, DATA SINT[82] at 4, 88 bytes, handle 0x0FCE.
StructureLayout stringLayout(std::uint16_t templateId);

}  // namespace quillmar::simulator
