// The program's file open and save dialog over QFileDialog: the classic filter text, initial
// folders by number or path, dialog flag bits with their defaults, and a name the file system
// cannot take replaced by an empty one.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ui/dialog_filter.h"
#include "text/wide_string.h"

class QWidget;

namespace quillmar::ui {

// The dialog flag bits honoured here (the low 30 bits of the flags; kFileDialogSave and
// kFileDialogNewStyle are the top two). When none of the low 30 bits is set, a save dialog
// uses kFileDialogSaveDefaults and an open dialog kFileDialogOpenDefaults.
inline constexpr unsigned kFileDialogOverwritePrompt = 0x00000002;
inline constexpr unsigned kFileDialogHideReadOnly = 0x00000004;  // nothing to hide: there is no read-only box
inline constexpr unsigned kFileDialogPathMustExist = 0x00000800;
inline constexpr unsigned kFileDialogFileMustExist = 0x00001000;
inline constexpr unsigned kFileDialogShowHidden = 0x10000000;
inline constexpr unsigned kFileDialogPlatformFlags = 0x3FFFFFFF;
inline constexpr unsigned kFileDialogSaveDefaults =
    kFileDialogOverwritePrompt | kFileDialogHideReadOnly | kFileDialogPathMustExist | kFileDialogShowHidden;
inline constexpr unsigned kFileDialogOpenDefaults =
    kFileDialogFileMustExist | kFileDialogPathMustExist | kFileDialogHideReadOnly | kFileDialogShowHidden;

// Where the dialog starts: a number below 256 is a known folder (kDesktopFolder,
// kLocalAppDataFolder), kInitialFolderCurrent the working folder, kInitialFolderNone lets the
// dialog decide; or a folder's path.
using InitialFolder = std::variant<int, std::u16string>;

struct FileDialogRequest {
  std::u16string_view filter{};  // "CSV Format|*.csv|XML Format|*.xml||"; empty: every file
  InitialFolder initial_folder = static_cast<int>(kInitialFolderNone);
  std::u16string_view title{};
  unsigned flags = kFileDialogSave;         // kFileDialogSave for a save dialog, clear for an open dialog
  std::u16string_view default_extension{};  // added to a name typed without one; empty: none
};

// What a request asks of the dialog once its defaults are filled in.
struct FileDialogSetup {
  bool save = false;
  bool desktop_dialog = false;  // the desktop's own dialog first, this toolkit's when there is none
  bool confirm_overwrite = false;
  bool file_must_exist = false;
  bool path_must_exist = false;
  bool show_hidden = false;
  std::optional<QString> folder;  // none: the dialog decides
};
FileDialogSetup ResolveFileDialog(const FileDialogRequest& request);

// False for a name or path the file system cannot take: a NUL character, a part longer than
// a file name may be, or more than a path may hold. An empty name is usable.
bool IsUsableFileName(std::u16string_view name);

// Shows the dialog until the user confirms a usable choice or cancels. `file_name` holds the
// initial name (or path) and receives the chosen path; `filter_index` (counting from 1) the
// initial filter and the chosen one. 1 when the user confirmed.
int FileDialog(QWidget* owner, const FileDialogRequest& request, WideString* file_name, int* filter_index);

// FileDialog, or a stand-in for it.
using FileDialogRunner = std::function<int(QWidget* owner, const FileDialogRequest& request,
                                           WideString* file_name, int* filter_index)>;

}  // namespace quillmar::ui
