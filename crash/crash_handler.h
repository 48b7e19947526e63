// The process-wide crash reporter: catches fatal signals, writes the report files and starts
// the report process.
#pragma once

#include <string>
#include <string_view>

namespace quillmar {

// Install once at start-up, before any window exists; Configure when the settings are known.
// The handler itself runs on an alternate signal stack and does only what a dying process
// can still do safely: it writes "<base>_Debug.dmp" and "<base>_Debug.txt" with system calls
// and starts the program again with CrashReportRequest's command line. That fresh process
// reads the symbols, shows the dialog and uploads; this one never touches Qt again.
class CrashHandler {
 public:
  struct Options {
    // Base of the file names; empty: the executable's path without its extension.
    std::string base_path;
    // Second choice when the first place cannot be written; empty: $TMPDIR or /tmp, with the
    // executable's name.
    std::string fallback_base_path;
    // The program started for the report; empty: this executable.
    std::string report_program;
    // Called inside the handler once the report has begun (tests make it fault there).
    void (*while_reporting)() = nullptr;
  };

  // 1 when the handlers are in place. A second call replaces the options.
  static int Install(const Options& options);
  static int Install() { return Install(Options{}); }
  // The dialog's icon, the report service and the texts sent with a report. An empty host
  // means no report is offered: the files are still written and the fault goes on to the
  // system.
  static void Configure(int icon, std::u16string_view report_host, std::u16string_view report_path,
                        std::u16string_view product, std::u16string_view extra);

 private:
  static void PrepareReportCommand();
};

}  // namespace quillmar
