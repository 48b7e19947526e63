// Message texts with numbered placeholders: "%1" inserts the first argument as text,
// "%1!u!" formats it with a printf conversion; "%%", "%n", "%t", "%r", "%0" as usual.
#pragma once

#include <string>
#include <string_view>

#include "text/wide_string.h"

namespace quillmar {

std::u16string FormatMessageText(std::u16string_view pattern, const FormatArg* args, std::size_t count);

}  // namespace quillmar
