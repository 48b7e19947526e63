// Laying out a simulated controller's structures: offsets, alignment, packed BOOLs and the definition bytes.
#include "tools/simulator/structure_layout.h"

#include <algorithm>
#include <cstdint>

#include "bytes/byte_writer.h"
#include "eip/library/api/cip_data_types.h"
#include "eip/library/codes/tag_object_codes.h"

namespace quillmar::simulator {
namespace {

constexpr std::uint16_t kArrayMemberBit = 0x2000;  // one dimension in the type word's bits 13-14
constexpr std::uint16_t kDwordType = 0xD3;
constexpr std::uint16_t kSintType = 0xC2;
constexpr const char* kHiddenHostPrefix = "ZZZZZZZZZZ";

std::uint32_t alignUp(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// A 16-bit handle that changes with the members' names, types and offsets; never the STRING's.
std::uint16_t handleOf(const StructureLayout& layout) {
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](std::uint32_t value) {
    hash ^= value;
    hash *= 16777619u;
  };
  for (const LaidMember& member : layout.members) {
    for (const char c : member.name) mix(static_cast<std::uint8_t>(c));
    mix(member.typeWord);
    mix(member.offset);
  }
  auto handle = static_cast<std::uint16_t>(hash ^ (hash >> 16));
  if (handle == cip::kStringStructureHandle || handle == 0) handle ^= 0x5A5A;
  return handle;
}

void writeDefinition(StructureLayout& layout) {
  ByteWriter writer;
  for (const LaidMember& member : layout.members) {
    writer.u16le(member.info);
    writer.u16le(member.typeWord);
    writer.u32le(member.offset);
  }
  writer.text(layout.name + ";n");
  writer.u8(0);
  for (const LaidMember& member : layout.members) {
    writer.text(member.name);
    writer.u8(0);
  }
  while (writer.size() % 4 != 0) writer.u8(0);
  layout.definition = writer.take();
}

}  // namespace

std::optional<StructureLayout> layOutStructure(const StructureDeclaration& declared, std::uint16_t templateId,
                                               const std::map<std::string, StructureLayout>& known,
                                               std::string* error) {
  StructureLayout layout;
  layout.name = declared.name;
  layout.templateId = templateId;
  std::uint32_t cursor = 0;
  std::uint32_t alignment = 4;
  // The hidden SINT the BOOLs before this member are packed into, and its next free bit.
  constexpr std::size_t kNoHost = SIZE_MAX;
  std::size_t host = kNoHost;
  unsigned nextBit = 0;
  unsigned hosts = 0;
  for (const StructureMemberDeclaration& member : declared.members) {
    const bool isBool = member.typeName == "BOOL";
    if (isBool && member.arraySize == 0) {
      if (host == kNoHost || nextBit == 8) {
        layout.members.push_back(
            LaidMember{.name = kHiddenHostPrefix + declared.name + std::to_string(hosts++),
                       .info = 0,
                       .typeWord = kSintType,
                       .offset = cursor});
        host = layout.members.size() - 1;
        nextBit = 0;
        cursor += 1;
      }
      layout.members.push_back(LaidMember{.name = member.name,
                                          .info = static_cast<std::uint16_t>(nextBit++),
                                          .typeWord = CIP_TYPE_BOOL,
                                          .offset = layout.members[host].offset});
      continue;
    }
    host = kNoHost;
    std::uint16_t typeWord = 0;
    std::uint32_t size = 0;
    std::uint32_t memberAlignment = 1;
    std::uint16_t count = member.arraySize;
    if (isBool) {
      if (member.arraySize % 32 != 0) {
        *error = "member " + member.name + ": a BOOL array holds a multiple of 32 bits";
        return std::nullopt;
      }
      typeWord = kDwordType;
      size = 4;
      memberAlignment = 4;
      count = static_cast<std::uint16_t>(member.arraySize / 32);
    } else if (const CipDataType* type = cipDataTypeNamed(member.typeName.c_str())) {
      typeWord = type->code;
      size = type->width;
      memberAlignment = type->width;
    } else if (const auto nested = known.find(member.typeName); nested != known.end()) {
      typeWord = static_cast<std::uint16_t>(cip::kSymbolStructureBit | nested->second.templateId);
      size = nested->second.size;
      memberAlignment = nested->second.alignment;
    } else {
      *error = "member " + member.name + ": unknown type " + member.typeName;
      return std::nullopt;
    }
    if (count != 0) {
      typeWord |= kArrayMemberBit;
      memberAlignment = std::max<std::uint32_t>(memberAlignment, 4);
    }
    cursor = alignUp(cursor, memberAlignment);
    alignment = std::max(alignment, memberAlignment);
    layout.members.push_back(
        LaidMember{.name = member.name, .info = count, .typeWord = typeWord, .offset = cursor});
    cursor += size * std::max<std::uint32_t>(count, 1);
  }
  if (layout.members.empty()) {
    *error = "structure " + declared.name + " has no members";
    return std::nullopt;
  }
  layout.alignment = alignment;
  layout.size = alignUp(cursor, alignment);
  layout.handle = handleOf(layout);
  writeDefinition(layout);
  return layout;
}

StructureLayout stringLayout(std::uint16_t templateId) {
  StructureLayout layout;
  layout.name = "STRING";
  layout.templateId = templateId;
  layout.members = {
      LaidMember{.name = "LEN", .info = 0, .typeWord = CIP_TYPE_DINT, .offset = 0},
      LaidMember{.name = "DATA", .info = 82, .typeWord = kSintType | kArrayMemberBit, .offset = 4}};
  layout.size = 88;
  layout.alignment = 4;
  layout.handle = cip::kStringStructureHandle;
  writeDefinition(layout);
  return layout;
}

}  // namespace quillmar::simulator
