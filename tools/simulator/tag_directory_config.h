// What a simulated controller's tag directory is made of: its structures, structured and program tags, name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::simulator {

// One member of a structure as the options name it: "Speed:REAL", "Flags:BOOL", "Hist:DINT[10]",
// "Inner:Other" (another structure), "Label:STRING".
struct StructureMemberDeclaration {
  std::string name;
  std::string typeName;
  std::uint16_t arraySize = 0;  // 0: not an array
};

struct StructureDeclaration {
  std::string name;
  std::vector<StructureMemberDeclaration> members;
};

// A tag whose type is a structure ("Program:Main.Pump2" for a program's tag).
struct StructuredTagDeclaration {
  std::string name;
  std::string structureName;
  std::uint16_t elementCount = 1;
  // One element's bytes, which every element holds (zeros after them); empty: all zeros.
  std::vector<std::uint8_t> elementBytes = {};
};

struct TagDirectoryConfig {
  std::vector<StructureDeclaration> structures;
  std::vector<StructuredTagDeclaration> structuredTags;
  // The controller's name, Get Attributes All of class 0x64 instance 1 (a UINT length and the
  // characters); empty: that service answers as for any other attribute set.
  std::string controllerName;
  // Entries of the tag list in one answer at most (0: as many as fit 480 bytes); template
  // pages likewise in bytes (0: 480).
  std::size_t symbolsPerPage = 0;
  std::size_t templateBytesPerPage = 0;
  // The entry at this index of the controller's list comes with a name length past the end
  // of its answer (a malformed answer).
  std::optional<std::size_t> brokenSymbolAt;
};

}  // namespace quillmar::simulator
