// quillmar-cli discover: a search (broadcast, range or hosts), printed as a table of devices.
#pragma once

#include <ostream>

#include "cli/cli_arguments.h"
#include "eip/access_library.h"

namespace quillmar::cli {

// The exit status: a failed search or a host that did not answer is a device failure.
int Discover(const CliArguments& arguments, AccessLibrary& library, std::ostream& out, std::ostream& err);

}  // namespace quillmar::cli
