// Carries out one quillmar-cli command with the viewer's own request, decoding and encoding code.
#pragma once

#include <iosfwd>

#include "cli/cli_arguments.h"

namespace quillmar::cli {

// Exit statuses of the program.
constexpr int kExitSuccess = 0;
constexpr int kExitDeviceFailure = 1;
constexpr int kExitUsage = 2;

// Runs the command; rows go to `out`, one line per failure to `err`. The access library is
// loaded from `library_folder` (ending with a separator), never from the current folder.
int RunCommand(const CliArguments& arguments, std::u16string_view library_folder, std::ostream& out,
               std::ostream& err);

}  // namespace quillmar::cli
