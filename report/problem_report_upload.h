// Uploads a problem report's form to the report service over HTTPS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "report/problem_report_form.h"

namespace quillmar {

class ProblemReportUpload {
 public:
  struct Target {
    std::u16string host;
    std::uint16_t port = 443;
    std::u16string path;
    // Certificate authorities to trust instead of the system's (tests); empty: the system's.
    std::u16string trusted_ca_file;
  };

  // "host" or "host:port" as the setting holds it; the port defaults to HTTPS's 443.
  static Target TargetOf(std::string_view host_setting, std::string_view path);
  // Posts the fields and files with the closing delimiter, over https only, with the
  // certificate verified and no redirect followed; the answer is not looked at. 1 when the
  // service answered at all.
  static int Send(const ProblemReportForm& form, const Target& target);
};

}  // namespace quillmar
