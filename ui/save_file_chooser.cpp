// The desktop's save dialog over QFileDialog.
#include "ui/save_file_chooser.h"

#include <QFileDialog>
#include <algorithm>

#include "support/dialog_filter.h"
#include "support/qt_text.h"

namespace quillmar::ui {

// Runs a modal QFileDialog in save mode and turns its result into a path plus a filter number. The
// filter text is parsed into pairs, and the Qt name filters built from them must keep the same
// order, because one index is used for both lists. The default suffix starts as the given
// extension and then follows the filter the user picks.
std::optional<FileChoice> ChooseFileToSave(QWidget* owner, std::u16string_view filter, std::u16string_view title,
                                           std::u16string_view name, std::u16string_view extension) {
  const auto pairs = ParseDialogFilter(filter);
  const QStringList filters = ToQtNameFilters(pairs);
  QFileDialog dialog(owner, ToQString(title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(filters);
  dialog.selectFile(ToQString(name));
  dialog.setDefaultSuffix(ToQString(extension));
  dialog.setOption(QFileDialog::DontUseNativeDialog, false);
  // A name typed without extension takes the one of the chosen filter.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
    const int index = static_cast<int>(filters.indexOf(chosen));
    if (index < 0 || extension.empty()) return;
    // Only the first pattern of a filter counts: "*.csv;*.txt" is cut to "*.csv", which gives the
    // suffix "csv".
    QString pattern = ToQString(pairs[static_cast<std::size_t>(index)].pattern).section(u';', 0, 0);
    if (pattern.startsWith(QStringLiteral("*."))) dialog.setDefaultSuffix(pattern.mid(2));
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  FileChoice choice;
  choice.path = FromQString(dialog.selectedFiles().front());
  // indexOf gives -1 for an unknown filter, which becomes 0 and is raised to 1.
  choice.filter_index = std::max(1, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1);
  return choice;
}

}  // namespace quillmar::ui
