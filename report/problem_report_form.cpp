// The form a problem report is uploaded as: its fields and files, in the order they are sent.
#include "report/problem_report_form.h"

#include "resources/version_title.h"
#include "http/machine_identifier.h"
#include "text/text_encoding.h"

namespace quillmar {

ProblemReportForm ProblemReportForm::Make(const std::string& product, const std::string& extra,
                                          const std::string& description, const std::string& email,
                                          const std::string& dump_path, const std::string& text_path) {
  ProblemReportForm form;
  form.fields = {
      {"a", "r"},
      {"p", product},
      {"s", extra},
      {"v", BuildVersionText()},
      {"g", EncodeUtf8(MachineIdentifier::ForThisMachine(MachineIdentifier::kPurposeProblemReport).view())},
      {"e", description},
      {"x", email},
  };
  if (!dump_path.empty()) form.files.push_back({"d", dump_path});
  if (!text_path.empty()) form.files.push_back({"t", text_path});
  return form;
}

}  // namespace quillmar
