// What the crashed process hands to the report process: the command line between the two.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmar {

// The crashed process starts its own executable again as
//   <program> --crash-report <dump> <text> <host> <path> <product> <extra> <icon>
// with every value a separate argument (an empty one when unknown). The report process ends
// with one of the exit codes below, which tell the crashed process what became of the fault.
struct CrashReportRequest {
  static constexpr std::string_view kSwitch = "--crash-report";
  static constexpr int kArgumentCount = 9;  // with the program and the switch
  static constexpr int kExitDialogShown = 0;
  static constexpr int kExitNoDialog = 1;
  static constexpr int kExitFailed = 2;

  std::string dump_path;  // empty: no dump could be written
  std::string text_path;  // empty: no text report could be written
  std::string report_host;
  std::string report_path;
  std::string product;
  std::string extra;
  int icon = 0;

  // Whether this process was started to make a report.
  static bool IsRequested(int argc, const char* const* argv);
  static std::optional<CrashReportRequest> Parse(int argc, const char* const* argv);
};

}  // namespace quillmar
