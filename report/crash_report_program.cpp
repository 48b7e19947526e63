// The report process: what the program does when the crashed program starts it again.
#include "report/crash_report_program.h"

#include <QApplication>

#include "report/problem_report.h"
#include "crash/crash_report_request.h"
#include "crash/crash_stack_section.h"

namespace quillmar {

int RunCrashReportProgram(int argc, char** argv) {
  const auto request = CrashReportRequest::Parse(argc, argv);
  if (!request) return CrashReportRequest::kExitFailed;
  CrashStackSection::Complete(request->dump_path, request->text_path);
  if (request->report_host.empty()) return CrashReportRequest::kExitNoDialog;
  QApplication application(argc, argv);
  return ProblemReport::SendReport(*request);
}

}  // namespace quillmar
