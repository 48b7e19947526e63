// How a demo run sets up the main window.
#pragma once

#include <cstdint>

#include "viewer/main_window.h"

namespace quillmar {

// A run against the built-in demo device: discovery on the loopback broadcast address and
// the given port, a request on the demo's moving values, EPath values in CIP byte order,
// polling at once, settings left alone.
void UseDemoDevice(MainWindowOptions& options, std::int32_t discovery_port);

}  // namespace quillmar
