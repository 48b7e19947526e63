// The open and save dialog: its setup from the request, the name check and the dialog loop.
#include "ui/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>
#include <climits>

#include "storage/file_system.h"
#include "text/qt_text.h"

namespace quillmar::ui {

namespace {

// Longest name of one folder or file, and longest path, in bytes of the file system's encoding.
constexpr qsizetype kNameMax = 255;
constexpr qsizetype kPathMax = PATH_MAX - 1;

std::optional<QString> InitialFolderPath(const InitialFolder& folder) {
  if (const auto* path = std::get_if<std::u16string>(&folder)) {
    if (path->empty()) return std::nullopt;
    return ToQString(*path);
  }
  const int code = std::get<int>(folder);
  if (code == static_cast<int>(kInitialFolderCurrent)) return QDir::currentPath();
  if (code >= 0 && code < static_cast<int>(kInitialFolderCurrent)) {
    WideString known;
    if (KnownFolder(code, known)) return ToQString(known.view());
  }
  return std::nullopt;
}

QString FolderOf(const QString& path) {
  return QFileInfo(path).absolutePath();
}

}  // namespace

FileDialogSetup ResolveFileDialog(const FileDialogRequest& request) {
  FileDialogSetup setup;
  setup.save = (request.flags & kFileDialogSave) != 0;
  setup.desktop_dialog = (request.flags & kFileDialogNewStyle) != 0;
  unsigned flags = request.flags & kFileDialogPlatformFlags;
  if (flags == 0) flags = setup.save ? kFileDialogSaveDefaults : kFileDialogOpenDefaults;
  setup.confirm_overwrite = (flags & kFileDialogOverwritePrompt) != 0;
  setup.file_must_exist = (flags & kFileDialogFileMustExist) != 0;
  setup.path_must_exist = (flags & kFileDialogPathMustExist) != 0;
  setup.show_hidden = (flags & kFileDialogShowHidden) != 0;
  setup.folder = InitialFolderPath(request.initial_folder);
  return setup;
}

bool IsUsableFileName(std::u16string_view name) {
  const QString text = ToQString(name);
  if (text.contains(QChar(u'\0'))) return false;
  if (text.toUtf8().size() > kPathMax) return false;
  const QStringList parts = text.split(u'/');
  return std::all_of(parts.begin(), parts.end(),
                     [](const QString& part) { return part.toUtf8().size() <= kNameMax; });
}

int FileDialog(QWidget* owner, const FileDialogRequest& request, WideString* file_name, int* filter_index) {
  const FileDialogSetup setup = ResolveFileDialog(request);
  const std::vector<DialogFilterPair> pairs = ParseDialogFilter(request.filter);
  const QStringList filters = ToQtNameFilters(pairs);
  const QString default_extension = ToQString(request.default_extension);

  // A name the file system cannot take would only be refused: the dialog starts without one.
  WideString unusable_guard;
  if (!file_name) file_name = &unusable_guard;
  if (!IsUsableFileName(file_name->view())) file_name->Clear();

  QFileDialog dialog(owner, ToQString(request.title));
  dialog.setOption(QFileDialog::DontUseNativeDialog, !setup.desktop_dialog);
  dialog.setAcceptMode(setup.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(!setup.save && setup.file_must_exist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !setup.confirm_overwrite);
  if (setup.show_hidden) dialog.setFilter(dialog.filter() | QDir::Hidden);
  if (setup.folder) dialog.setDirectory(*setup.folder);
  dialog.setNameFilters(filters);
  // A name typed without extension takes the one of the chosen filter, when that filter
  // names a single extension; otherwise the default extension.
  auto take_extension_of = [&](qsizetype index) {
    if (default_extension.isEmpty()) return;
    QString extension = default_extension;
    if (index >= 0 && index < filters.size()) {
      const QString pattern = ToQString(pairs[static_cast<std::size_t>(index)].pattern).section(u';', 0, 0);
      if (pattern.startsWith(QStringLiteral("*.")) && pattern.indexOf(u'*', 2) < 0)
        extension = pattern.mid(2);
    }
    dialog.setDefaultSuffix(extension);
  };
  dialog.setDefaultSuffix(default_extension);
  if (!filters.isEmpty()) {
    const int count = static_cast<int>(filters.size());
    const int initial = filter_index ? std::clamp(*filter_index, 1, count) : 1;
    dialog.selectNameFilter(filters[initial - 1]);
    take_extension_of(initial - 1);
  }
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&](const QString& chosen) { take_extension_of(filters.indexOf(chosen)); });

  QString name = ToQString(file_name->view());
  for (;;) {
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 0;
    const QString chosen = dialog.selectedFiles().front();
    // The dialog takes a name in a folder that is not there; such a name is asked for again.
    if (setup.path_must_exist && !QFileInfo(FolderOf(chosen)).isDir()) {
      name = chosen;
      continue;
    }
    *file_name = FromQString(chosen);
    if (filter_index) {
      *filter_index = std::max(1, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1);
    }
    return 1;
  }
}

}  // namespace quillmar::ui
