// The route and messaging choice of the command line, handed to the access library for each device.
#pragma once

#include <optional>
#include <ostream>

#include "cli/cli_arguments.h"
#include "eip/access_library.h"

namespace quillmar::cli {

// Hands the library our originator from the settings (OriginatorVendorId, OriginatorSerial) and
// sets every device's route and messaging as the options name them. Nothing more to do when the
// options name neither; a usage exit status when the library offers no routes or refuses one.
std::optional<int> ApplyDeviceReach(const CliArguments& arguments, AccessLibrary& library, std::ostream& err);

}  // namespace quillmar::cli
