// Which trace rows a filter text keeps: every word must be found in the device, service or status.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar {

class TraceRowFilter {
 public:
  // Words are separated by spaces; letters A-Z match either case. An empty text keeps every row.
  explicit TraceRowFilter(std::string_view text);

  bool empty() const { return words_.empty(); }
  // `texts` are the row's device, service and status texts (UTF-8).
  bool Keeps(std::span<const std::string_view> texts) const;

 private:
  std::vector<std::string> words_;
};

}  // namespace quillmar
