// The codes of a controller's tag directory: the Symbol and Template objects, their services and attributes.
#pragma once

#include <cstdint>

namespace quillmar::cip {

inline constexpr std::uint16_t kSymbolClass = 0x6B;
inline constexpr std::uint16_t kTemplateClass = 0x6C;
// The controller's own object, whose Get Attributes All gives its name.
inline constexpr std::uint16_t kControllerObjectClass = 0x64;

inline constexpr std::uint8_t kGetInstanceAttributeList = 0x55;
// Read Template shares its code with Read Tag; the class on the path tells them apart.
inline constexpr std::uint8_t kReadTemplate = 0x4C;

// A 32-bit logical instance segment: 0x26, a pad byte, the id in four bytes.
inline constexpr std::uint8_t kLogicalInstance32 = 0x26;

// Symbol instance attributes a tag list asks for.
inline constexpr std::uint16_t kSymbolName = 1;         // UINT length, the characters
inline constexpr std::uint16_t kSymbolType = 2;         // UINT type word
inline constexpr std::uint16_t kSymbolElementSize = 7;  // UINT bytes of one element
inline constexpr std::uint16_t kSymbolDimensions = 8;   // UDINT[3]

// The symbol type word.
inline constexpr std::uint16_t kSymbolTypeCodeMask = 0x0FFF;  // atomic type code or template id
inline constexpr std::uint16_t kSymbolSystemBit = 0x1000;
inline constexpr unsigned kSymbolDimensionShift = 13;  // two bits: 0-3 dimensions
inline constexpr std::uint16_t kSymbolStructureBit = 0x8000;

// Template instance attributes.
inline constexpr std::uint16_t kTemplateHandle = 1;          // UINT structure handle
inline constexpr std::uint16_t kTemplateMemberCount = 2;     // UINT
inline constexpr std::uint16_t kTemplateDefinitionSize = 4;  // UDINT, 32-bit words
inline constexpr std::uint16_t kTemplateStructureSize = 5;   // UDINT, bytes

// The structure handle of the controller STRING (a DINT length and 82 SINT characters).
inline constexpr std::uint16_t kStringStructureHandle = 0x0FCE;

}  // namespace quillmar::cip
