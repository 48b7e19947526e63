// The alias data of one address: its name, value range and flags, and the key it is stored under.
#pragma once

#include <cstdint>

#include "text/wide_string.h"

namespace quillmar {

// What the value table and the graph use of an alias; all empty or 0 when there is none.
struct AliasData {
  static constexpr std::uint32_t kSignedFlag = 0x1;  // the address holds a signed number

  WideString text;
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::uint32_t flags = 0;
};

// An address in EPath form is keyed by class, instance and attribute; a tag row has none
// of these and is keyed by its tag name instead (compared without regard to case, as the
// controller itself treats tag names).
struct AliasKey {
  std::uint32_t class_id = 0;
  std::uint32_t instance = 0;
  std::uint32_t attribute = 0;
  bool is_tag = false;
  WideString tag_name;

  static AliasKey ForAddress(std::uint32_t class_id, std::uint32_t instance, std::uint32_t attribute) {
    AliasKey key;
    key.class_id = class_id;
    key.instance = instance;
    key.attribute = attribute;
    return key;
  }
  static AliasKey ForTag(std::u16string_view tag_name) {
    AliasKey key;
    key.is_tag = true;
    key.tag_name = tag_name;
    return key;
  }
  bool Matches(const AliasKey& other) const {
    if (is_tag != other.is_tag) return false;
    if (is_tag) return EqualsNoCase(tag_name, other.tag_name);
    return class_id == other.class_id && instance == other.instance && attribute == other.attribute;
  }
};

struct AliasRecord {
  AliasKey key;
  AliasData data;
};

}  // namespace quillmar
