// The byte order in which EPath answers are shown and EPath values are written.
#pragma once

namespace quillmar {

enum class EPathByteOrder {
  // The first byte of the answer is the most significant: the order the viewer has always
  // shown, kept as the default.
  kMostSignificantFirst,
  // CIP's own order, least significant byte first: a vendor id 1 reads 1, not 0x0100.
  kCip,
};

}  // namespace quillmar
