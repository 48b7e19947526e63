// Numbers as "0x" and upper-case hexadecimal digits, zero-padded to a width.
#pragma once

#include <cstdint>
#include <string>

namespace quillmar {

// "0x" and at least `digits` digits, as many more as the value needs: HexText(0x1F, 4) is
// "0x001F".
std::string HexText(std::uint64_t value, int digits);

}  // namespace quillmar
