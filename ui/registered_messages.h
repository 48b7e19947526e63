// Message numbers registered by name, so that the parts that talk through one message agree on it.
#pragma once

#include <string_view>

namespace quillmar::ui {

// The number registered for the name: the same for every caller that passes the same
// name during the run, numbered from 0xC000 upwards as registered messages always were.
unsigned RegisterMessage(std::u16string_view name);

}  // namespace quillmar::ui
