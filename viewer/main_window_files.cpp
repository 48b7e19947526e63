// Main window: saving the values, the value log and importing EDS files, each through a file dialog.
#include <QFileInfo>

#include "resources/string_table.h"
#include "text/qt_text.h"
#include "viewer/main_window.h"
#include "viewer/main_window_layout.h"

namespace quillmar {

void MainWindow::ImportEds() {
  WideString filter, path;
  texts().LoadResourceText(kTextEdsFileFilter, &filter);
  // The classic filter form: "description|pattern||".
  WideString classic;
  classic.Format(u"%s|*.eds||", filter);
  int filter_index = 1;
  const ui::FileDialogRequest request{.filter = classic.view(), .flags = 0};
  if (!options_.file_dialog(window(), request, &path, &filter_index)) return;
  const WideString name = WideString(FromQString(QFileInfo(ToQString(path.view())).fileName()));
  const bool imported = session_.eds_library().Import(path.view());
  // Stays until the user acts, with the error icon when the file did not read.
  ShowResult(WideString(texts().FormatText(imported ? kTextEdsImported : kTextEdsUnreadable, name)),
             !imported);
  if (imported) ApplyDeviceEds();
}

void MainWindow::SaveValues() {
  WideString filter, title;
  texts().LoadResourceText(kTextSaveFilter, &filter);
  texts().LoadResourceText(kTextSaveTitle, &title);
  WideString path(u"Values");
  int filter_index = 1;
  const ui::FileDialogRequest request{
      .filter = filter.view(), .title = title.view(), .flags = kFileDialogSave, .default_extension = u"csv"};
  if (!options_.file_dialog(window(), request, &path, &filter_index)) return;
  const ValueRowSource rows = [this](std::size_t row) { return table_.RowTexts(row); };
  // A name typed with its extension decides the format; the filter only for a name without one.
  const std::u16string_view typed = path.view();
  const auto ends_with = [typed](std::u16string_view extension) {
    if (typed.size() < extension.size()) return false;
    const std::u16string_view tail = typed.substr(typed.size() - extension.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
      const char16_t c = tail[i] >= u'A' && tail[i] <= u'Z' ? static_cast<char16_t>(tail[i] + 32) : tail[i];
      if (c != extension[i]) return false;
    }
    return true;
  };
  const bool xml = ends_with(u".xml") || (!ends_with(u".csv") && filter_index == 2);
  if (xml) {
    SaveValuesXml(path.view(), rows);
  } else {
    SaveValuesCsv(path.view(), rows);
  }
}

void MainWindow::ToggleLog() {
  if (!session_.log().IsOn()) {
    WideString filter, title;
    texts().LoadResourceText(kTextLogFilter, &filter);
    texts().LoadResourceText(kTextLogTitle, &title);
    WideString path(u"Log.csv");
    int filter_index = 1;
    const ui::FileDialogRequest request{
        .filter = filter.view(), .title = title.view(), .flags = kFileDialogSave};
    if (!options_.file_dialog(window(), request, &path, &filter_index)) {
      // The button toggles itself on a click; it shows the log's real state.
      toolbar_.SetButtonState(kCommandLog, ui::kButtonEnabled);
      return;
    }
    session_.log().Start(path.view());
    toolbar_.SetButtonState(kCommandLog, ui::kButtonEnabled | ui::kButtonPressed);
  } else {
    session_.log().Stop();
    toolbar_.SetButtonState(kCommandLog, ui::kButtonEnabled);
  }
}

}  // namespace quillmar
