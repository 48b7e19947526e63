// Logical EPath of class, instance and (optionally) attribute, packed in 16-bit or 8-bit segments.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quillmar::eip {

enum class EPathPacking {
  kLogical16,  // every segment in its 16-bit form: 0x21 0x00 lo hi ...
  kLogical8,   // 8-bit form where the value fits a byte: 0x20 cc ...
};

struct EPath {
  std::uint16_t classId = 0;
  std::uint16_t instanceId = 0;
  std::optional<std::uint16_t> attributeId;

  // Always an even number of bytes.
  std::vector<std::uint8_t> pack(EPathPacking packing) const;
};

}  // namespace quillmar::eip
