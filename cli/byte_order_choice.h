// The byte order of EPath values for a command: its option, or else the user's setting.
#pragma once

#include <optional>

#include "core/epath_byte_order.h"

namespace quillmar::cli {

// `option`, or else the setting "EPathByteOrder" as the window keeps it.
EPathByteOrder ChosenByteOrder(std::optional<EPathByteOrder> option);

}  // namespace quillmar::cli
