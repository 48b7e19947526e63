// The user-facing half of the report process: the dialog and, when the user agrees, the upload.
#pragma once

#include <string_view>

#include "crash/crash_report_request.h"

namespace quillmar {

class ProblemReport {
 public:
  // Without a report host: no dialog (kExitNoDialog). Otherwise the dialog is shown and the
  // report uploaded on Send; the result is kExitDialogShown whether or not it was sent.
  // Needs a running QApplication. `trusted_ca_file` is for tests against a local server.
  static int SendReport(const CrashReportRequest& request, std::u16string_view trusted_ca_file = {});
};

}  // namespace quillmar
