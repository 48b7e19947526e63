// The open and save dialog: what its flags and initial folders ask for, which names it takes,
// and real runs of the dialog driven as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QObject>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "storage/file_system.h"
#include "text/qt_text.h"
#include "tests/common/temp_folder.h"
#include "ui/file_dialog.h"

namespace quillmar::ui {
namespace {

using quillmar::testing::TempFolder;
using quillmar::testing::Wide;

TEST(FileDialogSetupTest, FlagBitsAndTheirDefaults) {
  struct Case {
    unsigned flags;
    bool save, desktop, confirm, file_must_exist, path_must_exist, hidden;
  };
  // Save together with the path bit shows the replacement: the same save flag alone also prompts
  // and shows hidden files, but once a low bit is given both are off unless named.
  const Case cases[] = {
      // No low bits: a save dialog prompts before overwriting, the path must exist, hidden files show.
      {kFileDialogSave, true, false, true, false, true, true},
      // An open dialog wants an existing file.
      {0, false, false, false, true, true, true},
      // Low bits given replace the defaults entirely.
      {kFileDialogSave | kFileDialogPathMustExist, true, false, false, false, true, false},
      {kFileDialogOverwritePrompt, false, false, true, false, false, false},
      // Bit 30: the desktop's own dialog first.
      {kFileDialogSave | kFileDialogNewStyle, true, true, true, false, true, true},
  };
  for (const Case& c : cases) {
    const FileDialogSetup setup = ResolveFileDialog({.flags = c.flags});
    // Adds the flags to a failure message, since the checks in this loop look alike for each case.
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(setup.save, c.save);
    EXPECT_EQ(setup.desktop_dialog, c.desktop);
    EXPECT_EQ(setup.confirm_overwrite, c.confirm);
    EXPECT_EQ(setup.file_must_exist, c.file_must_exist);
    EXPECT_EQ(setup.path_must_exist, c.path_must_exist);
    EXPECT_EQ(setup.show_hidden, c.hidden);
  }
}

TEST(FileDialogSetupTest, InitialFolderByNumberOrPath) {
  WideString desktop;
  WideString local_data;
  // The expected paths come from KnownFolder itself, so the test holds for any user account.
  ASSERT_EQ(KnownFolder(kDesktopFolder, desktop), 1);
  ASSERT_EQ(KnownFolder(kLocalAppDataFolder, local_data), 1);
  struct Case {
    InitialFolder folder;
    // No value means that no folder is asked for; unknown numbers and an empty path both lead
    // there.
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {0, ToQString(desktop.view())},
      {28, ToQString(local_data.view())},
      {256, QDir::currentPath()},
      {257, std::nullopt},
      {5, std::nullopt},  // a known-folder number this program has no folder for
      {u"/srv/exports", QStringLiteral("/srv/exports")},
      {u"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveFileDialog({.initial_folder = c.folder}).folder, c.expected)
        << (c.expected ? c.expected->toStdString() : "none");
  }
}

TEST(FileDialogSetupTest, UsableNames) {
  struct Case {
    std::u16string name;
    bool usable;
  };
  // The limit of 255 applies to each part of a path, so "/tmp/" plus 255 letters is usable. The
  // name with a null character is built with its length, 7, because the literal would otherwise
  // end after "Val".
  const Case cases[] = {
      {u"Values", true},
      {u"", true},
      {std::u16string(255, u'a'), true},
      {std::u16string(256, u'a'), false},
      {u"/tmp/" + std::u16string(255, u'a'), true},
      {std::u16string(128, u'\u00E9'), false},  // 256 bytes once encoded
      {std::u16string(u"Val\0ues", 7), false},
      {u"/" + std::u16string(4096, u'a').replace(100, 1, u"/").replace(300, 1, u"/"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUsableFileName(c.name), c.usable) << c.name.size();
}

// Acts on each file dialog as it opens, in turn; a dialog without a step left is cancelled.
class DialogDriver {
 public:
  using Step = std::function<void(QFileDialog*)>;
  // Polling starts here, so a driver has to be created before the call to FileDialog, which blocks
  // the test until the dialog is finished.
  explicit DialogDriver(std::vector<Step> steps) : steps_(std::move(steps)) { Poll(); }
  // Counts each opening the driver handled, including the repeat after a refused name.
  int shown() const { return shown_; }

 private:
  // Each timer fires once and arms the next. The timers run inside the dialog's own event loop,
  // which lets the driver act while the test function is blocked.
  void Poll() {
    QTimer::singleShot(10, &context_, [this] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // last_ keeps one opening from being handled twice. With no file dialog active it is
      // cleared, so the next one counts as new.
      if (!dialog || dialog == last_) {
        if (!dialog) last_ = nullptr;
        if (!done_) Poll();
        return;
      }
      last_ = dialog;
      // Counted before the step runs, so the number is right however the step ends the dialog.
      const std::size_t step = static_cast<std::size_t>(shown_++);
      if (step < steps_.size()) {
        steps_[step](dialog);
      } else {
        dialog->reject();
      }
      // With two steps, openings 0 and 1 run them, and a third would be rejected and bring the
      // count to 3, where polling stops.
      if (shown_ >= static_cast<int>(steps_.size()) + 1) done_ = true;
      // The same dialog object is shown again after a refused name.
      QTimer::singleShot(0, &context_, [this] { last_ = nullptr; });
      if (!done_) Poll();
    });
  }

  QObject context_;  // its timers end with the driver
  std::vector<Step> steps_;
  QFileDialog* last_ = nullptr;
  int shown_ = 0;
  bool done_ = false;
};

// The edit is looked up by the object name Qt gives it in its own dialog. accept is protected in
// QFileDialog, so it is called by name through the meta-object.
void TypeNameAndAccept(QFileDialog* dialog, const QString& name) {
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->setText(name);
  QMetaObject::invokeMethod(dialog, "accept");
}

TEST(FileDialogRun, SaveDialogStartsAsAskedAndReturnsPathAndFilter) {
  TempFolder folder;
  const QString path = QString::fromStdString(folder.path().string());
  bool checked = false;
  DialogDriver driver({[&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Please select file to save current values"));
    // Canonical paths compare equal even when the temporary folder is reached through a symbolic
    // link.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(path).canonicalPath());
    // Filter indexes count from 1, so the 2 passed in selects the XML entry.
    EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("XML Format (*.xml)"));
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(dialog->filter() & QDir::Hidden);
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    EXPECT_EQ(edit ? edit->text() : QString(), QStringLiteral("Values"));
    // Proves that the step ran; without it the checks in this lambda could be skipped unnoticed.
    checked = true;
    // Typed without extension: the chosen filter's extension is added.
    TypeNameAndAccept(dialog, QStringLiteral("current"));
  }});
  WideString name(u"Values");
  int filter_index = 2;
  // The default extension is csv while the XML filter is selected, so "current.xml" shows that the
  // filter's extension wins.
  const int result = FileDialog(nullptr,
                                {.filter = u"CSV Format|*.csv|XML Format|*.xml||",
                                 .initial_folder = Wide(folder.path()),
                                 .title = u"Please select file to save current values",
                                 .flags = kFileDialogSave,
                                 .default_extension = u"csv"},
                                &name, &filter_index);
  EXPECT_TRUE(checked);
  EXPECT_EQ(result, 1);
  // The name comes back as a full path, so folder and file name are checked apart.
  EXPECT_EQ(QDir(QFileInfo(ToQString(name.view())).absolutePath()).canonicalPath(),
            QDir(path).canonicalPath());
  EXPECT_EQ(QFileInfo(ToQString(name.view())).fileName(), QStringLiteral("current.xml"));
  EXPECT_EQ(filter_index, 2);
}

TEST(FileDialogRun, UnusableInitialNameIsEmptiedAndCancelReportsZero) {
  // A starting value that is not empty, so an empty result later shows that the step ran and read
  // the edit.
  QString shown_name = QStringLiteral("unset");
  DialogDriver driver({[&](QFileDialog* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    shown_name = edit ? edit->text() : QString();
    dialog->reject();
  }});
  // 300 letters exceed the 255 allowed for a name, so the dialog must open with an empty edit.
  WideString name(std::u16string(300, u'x'));
  int filter_index = 1;
  EXPECT_EQ(FileDialog(nullptr, {.flags = kFileDialogSave}, &name, &filter_index), 0);
  EXPECT_EQ(driver.shown(), 1);
  EXPECT_TRUE(shown_name.isEmpty());
  // The caller's name has been emptied as well and stays so although the dialog was cancelled.
  EXPECT_TRUE(name.view().empty());
}

TEST(FileDialogRun, NameInAMissingFolderIsAskedForAgain) {
  TempFolder folder;
  // The "missing" folder is never created. The save flag alone brings the rule that the path must
  // exist, so this name is refused.
  const QString missing = QString::fromStdString((folder.path() / "missing" / "log.csv").string());
  const QString good = QString::fromStdString((folder.path() / "log.csv").string());
  // One step per opening: the first types the refused name, the second the good one.
  DialogDriver driver({[&](QFileDialog* dialog) { TypeNameAndAccept(dialog, missing); },
                       [&](QFileDialog* dialog) { TypeNameAndAccept(dialog, good); }});
  WideString name(u"Log.csv");
  int filter_index = 1;
  EXPECT_EQ(
      FileDialog(nullptr, {.filter = u"CSV Format|*.csv||", .flags = kFileDialogSave}, &name, &filter_index),
      1);
  // Two openings show that the refusal brought the dialog back and did not end the call.
  EXPECT_EQ(driver.shown(), 2);
  EXPECT_EQ(ToQString(name.view()), good);
  EXPECT_EQ(filter_index, 1);
}

}  // namespace
}  // namespace quillmar::ui
