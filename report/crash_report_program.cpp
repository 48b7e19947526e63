// The report process: what the program does when the crashed program starts it again.
#include "report/crash_report_program.h"

#include <QApplication>

#include "report/problem_report_dialog.h"
#include "report/problem_report_form.h"
#include "report/problem_report_texts.h"
#include "support/crash_report_request.h"
#include "support/crash_stack_section.h"

namespace quillmar {

int RunCrashReportProgram(int argc, char** argv) {
  const auto request = CrashReportRequest::Parse(argc, argv);
  if (!request) return CrashReportRequest::kExitFailed;
  CrashStackSection::Complete(request->dump_path, request->text_path);
  if (request->report_host.empty()) return CrashReportRequest::kExitNoDialog;

  QApplication application(argc, argv);
  const ProblemReportTexts texts = ProblemReportTexts::Program();
  ProblemReportDialog dialog(texts, QString::fromStdString(request->text_path),
                             QString::fromStdString(request->dump_path), request->icon);
  if (dialog.Run(nullptr) == 1) {
    const std::string product =
        request->product.empty() ? texts.product_name.toStdString() : request->product;
    const ProblemReportForm form =
        ProblemReportForm::Make(product, request->extra, dialog.description().toStdString(),
                                dialog.email().toStdString(), request->dump_path, request->text_path);
    (void)form;
  }
  return CrashReportRequest::kExitDialogShown;
}

}  // namespace quillmar
