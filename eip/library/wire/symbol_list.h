// A page of a controller's tag list: the Symbol Object's Get Instance Attribute List request and its answer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::eip {

// One tag of the list as the controller describes it.
struct SymbolEntry {
  std::uint32_t instanceId = 0;
  std::string name;
  std::uint16_t typeWord = 0;  // see the kSymbol... bits in tag_object_codes.h
  std::uint16_t elementSize = 0;
  std::array<std::uint32_t, 3> dimensions{};
};

// Entries of one answer; `stopReason` names what made the rest unreadable (empty when the
// whole answer was read). The entries before the fault are kept.
struct SymbolListPage {
  std::vector<SymbolEntry> entries;
  std::string stopReason;
};

// The longest program name a request carries: a symbolic segment holds 255 bytes, less "Program:".
inline constexpr std::size_t kMaxProgramNameLength = 255 - 8;

// Get Instance Attribute List (0x55) of the Symbol Object from `startInstance` on, asking for
// the name, the type word, the element size and the dimensions, in that order. `program` not
// empty: that program's own list, its name as the symbolic segment "Program:NAME" before the
// class. nullopt for a program name the tag name rules refuse, or one with '.', '[' or ']'.
std::optional<std::vector<std::uint8_t>> encodeSymbolListRequest(std::string_view program,
                                                                 std::uint32_t startInstance);

// The answer's data (after the general status). Instance ids must grow from startInstance
// on; a name must be printable ASCII without ';' (a name our list lines could not carry is a
// fault of the answer, not something to pass on).
SymbolListPage decodeSymbolListReply(std::span<const std::uint8_t> data, std::uint32_t startInstance);

}  // namespace quillmar::eip
