// The filter text of the file dialogs ("All Files [*.*]|*.*||") and its Qt form.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "text/wide_string.h"

namespace quillmar {

struct DialogFilterPair {
  std::u16string description;
  std::u16string pattern;  // one or more patterns separated by ";"
};

// The last character of the text is its separator; every occurrence of it ends a
// description or a pattern. An empty text means "All Files [*.*]|*.*||".
std::vector<DialogFilterPair> ParseDialogFilter(std::u16string_view filter);

// Name filters for QFileDialog ("Description (*.csv *.txt)"), in the same order, so that
// the filter index (counting from 1) maps to the list position plus one.
QStringList ToQtNameFilters(const std::vector<DialogFilterPair>& pairs);

// The file dialog's flag bits and initial-folder values.
constexpr unsigned kFileDialogSave = 0x80000000u;
constexpr unsigned kFileDialogNewStyle = 0x40000000u;
constexpr unsigned kInitialFolderCurrent = 256;
constexpr unsigned kInitialFolderNone = 257;

}  // namespace quillmar
