// The desktop's save dialog, asked with a classic filter text ("CSV Format|*.csv||").
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string_view>

#include "support/wide_string.h"

namespace quillmar::ui {

// A file the user is asked for: the filter text ("CSV Format|*.csv||"), the title, the
// initial name and the default extension. The answer is the path and the chosen filter
// (counting from 1), or nothing when the user cancelled.
struct FileChoice {
  WideString path;
  int filter_index = 1;
};
using FileChooser = std::function<std::optional<FileChoice>(QWidget* owner, std::u16string_view filter,
                                                            std::u16string_view title, std::u16string_view name,
                                                            std::u16string_view extension)>;
// The save dialog of the desktop.
std::optional<FileChoice> ChooseFileToSave(QWidget* owner, std::u16string_view filter, std::u16string_view title,
                                           std::u16string_view name, std::u16string_view extension);

}  // namespace quillmar::ui
