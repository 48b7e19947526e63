// The output of a command's devices: each cycle's rows and failure lines written whole.
#include "cli/output_channel.h"

namespace quillmar::cli {

void OutputChannel::Write(const std::string& rows, const std::string& failures) {
  std::lock_guard lock(mutex_);
  // People read the table's cycles as blocks apart.
  if (format_ == OutputFormat::kTable && wrote_rows_ && !rows.empty()) out_ << "\n";
  out_ << rows;
  out_.flush();
  err_ << failures;
  err_.flush();
  wrote_rows_ = wrote_rows_ || !rows.empty();
}

}  // namespace quillmar::cli
