// How long the process has run, as the problem report writes it.
#pragma once

#include <cstdint>

#include "crash/signal_safe_text.h"

namespace quillmar {

// Below a minute "42 sec", below an hour "m:ss", below a day "H:mm:ss"; from one day on the
// hours keep counting ("30:00:05"), so the text never needs a day or date format.
void AppendUptime(SignalSafeText& text, std::uint64_t seconds);

}  // namespace quillmar
