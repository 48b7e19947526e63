// The output of a command's devices: each cycle's rows and failure lines written whole.
#pragma once

#include <mutex>
#include <ostream>
#include <string>

#include "cli/cli_arguments.h"

namespace quillmar::cli {

// A cycle's rows and its failure lines are written under one lock, so the lines of devices
// polled side by side never interleave.
class OutputChannel {
 public:
  OutputChannel(std::ostream& out, std::ostream& err, OutputFormat format)
      : out_(out), err_(err), format_(format) {}

  void Write(const std::string& rows, const std::string& failures);
  // One failure line, "quillmar-cli: " and `line`.
  void Fail(const std::string& line) { Write({}, "quillmar-cli: " + line + "\n"); }

 private:
  std::mutex mutex_;
  std::ostream& out_;
  std::ostream& err_;
  OutputFormat format_;
  bool wrote_rows_ = false;
};

}  // namespace quillmar::cli
