// The owned bytes of one device answer or one pending write.
#pragma once

#include <cstdint>
#include <vector>

namespace quillmar {

// An owned byte buffer; its size is the length of the answer or of the pending write.
using ByteBuffer = std::vector<std::uint8_t>;

}  // namespace quillmar
