// Matching trace rows word by word, without regard to the case of ASCII letters.
#include "core/trace_row_filter.h"

#include <algorithm>

namespace quillmar {

namespace {

char Folded(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Contains(std::string_view text, std::string_view word) {
  const auto found = std::search(text.begin(), text.end(), word.begin(), word.end(),
                                 [](char a, char b) { return Folded(a) == Folded(b); });
  return found != text.end();
}

}  // namespace

TraceRowFilter::TraceRowFilter(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
    words_.emplace_back(text.substr(start, end - start));
    at = end;
  }
}

bool TraceRowFilter::Keeps(std::span<const std::string_view> texts) const {
  return std::all_of(words_.begin(), words_.end(), [&](const std::string& word) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](std::string_view text) { return Contains(text, word); });
  });
}

}  // namespace quillmar
