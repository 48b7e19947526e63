// The report process: what the program does when the crashed program starts it again.
#pragma once

namespace quillmar {

// Completes the text report's stack from the dump, then, when a report host is configured,
// asks the user and uploads. Returns CrashReportRequest's exit code for the crashed process.
int RunCrashReportProgram(int argc, char** argv);

}  // namespace quillmar
