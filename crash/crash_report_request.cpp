// What the crashed process hands to the report process: the command line between the two.
#include "crash/crash_report_request.h"

#include <cstdlib>

namespace quillmar {

bool CrashReportRequest::IsRequested(int argc, const char* const* argv) {
  return argc >= 2 && argv[1] && kSwitch == argv[1];
}

std::optional<CrashReportRequest> CrashReportRequest::Parse(int argc, const char* const* argv) {
  if (!IsRequested(argc, argv) || argc != kArgumentCount) return std::nullopt;
  CrashReportRequest request;
  request.dump_path = argv[2];
  request.text_path = argv[3];
  request.report_host = argv[4];
  request.report_path = argv[5];
  request.product = argv[6];
  request.extra = argv[7];
  request.icon = std::atoi(argv[8]);
  return request;
}

}  // namespace quillmar
