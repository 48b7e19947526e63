// The form a problem report is uploaded as: its fields and files, in the order they are sent.
#pragma once

#include <string>
#include <vector>

namespace quillmar {

class ProblemReportForm {
 public:
  struct Entry {
    std::string name;
    std::string value;  // a field's text (UTF-8), or a file's path
  };

  std::vector<Entry> fields;  // a, p, s, v, g, e, x
  std::vector<Entry> files;   // d, t: only those that were written

  // `product` and `extra` as configured, `description` and `email` as the user typed them.
  static ProblemReportForm Make(const std::string& product, const std::string& extra,
                                const std::string& description, const std::string& email,
                                const std::string& dump_path, const std::string& text_path);
};

}  // namespace quillmar
