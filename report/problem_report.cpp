// The user-facing half of the report process: the dialog and, when the user agrees, the upload.
#include "report/problem_report.h"

#include "report/problem_report_dialog.h"
#include "report/problem_report_form.h"
#include "report/problem_report_texts.h"
#include "report/problem_report_upload.h"

namespace quillmar {

int ProblemReport::SendReport(const CrashReportRequest& request, std::u16string_view trusted_ca_file) {
  if (request.report_host.empty()) return CrashReportRequest::kExitNoDialog;
  const ProblemReportTexts texts = ProblemReportTexts::Program();
  ProblemReportDialog dialog(texts, QString::fromStdString(request.text_path),
                             QString::fromStdString(request.dump_path), request.icon);
  if (dialog.Run(nullptr) != 1) return CrashReportRequest::kExitDialogShown;

  const std::string product = request.product.empty() ? texts.product_name.toStdString() : request.product;
  const ProblemReportForm form =
      ProblemReportForm::Make(product, request.extra, dialog.description().toStdString(),
                              dialog.email().toStdString(), request.dump_path, request.text_path);
  ProblemReportUpload::Target target =
      ProblemReportUpload::TargetOf(request.report_host, request.report_path);
  target.trusted_ca_file = trusted_ca_file;
  ProblemReportUpload::Send(form, target);  // a failed upload is not the user's concern
  return CrashReportRequest::kExitDialogShown;
}

}  // namespace quillmar
