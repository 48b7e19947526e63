// Conversion of the program's dialog filter texts.
#include "ui/dialog_filter.h"

#include "text/qt_text.h"

namespace quillmar {

std::vector<DialogFilterPair> ParseDialogFilter(std::u16string_view filter) {
  if (filter.empty()) filter = u"All Files [*.*]|*.*||";
  const char16_t separator = filter.back();
  std::vector<std::u16string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < filter.size(); ++i) {
    if (filter[i] == separator) {
      parts.emplace_back(filter.substr(start, i - start));
      start = i + 1;
    }
  }
  std::vector<DialogFilterPair> pairs;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;  // the double separator ends the list
    pairs.push_back({parts[i], parts[i + 1]});
  }
  return pairs;
}

QStringList ToQtNameFilters(const std::vector<DialogFilterPair>& pairs) {
  QStringList filters;
  for (const auto& pair : pairs) {
    QString patterns = ToQString(pair.pattern);
    patterns.replace(u';', u' ');
    // Qt reads the patterns from the last parentheses; brackets in the description stay as text.
    filters << QStringLiteral("%1 (%2)").arg(ToQString(pair.description), patterns.simplified());
  }
  return filters;
}

}  // namespace quillmar
