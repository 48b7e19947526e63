// Names of CIP service codes and classes as the request fields and the value table show them.
#pragma once

#include <cstdint>

#include "text/wide_string.h"

namespace quillmar {

// "0x0E Get Attribute Single" for a known code, "0x%02X" otherwise; codes above 0xFF
// print with as many hexadecimal digits as they need.
WideString ServiceName(std::uint32_t service);
WideString ClassName(std::uint32_t class_id);

}  // namespace quillmar
