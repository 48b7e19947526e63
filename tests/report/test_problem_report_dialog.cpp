// The problem report dialog offscreen: its texts, field limits, links, and the two answers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <functional>

#include "report/problem_report_dialog.h"
#include "report/problem_report_texts.h"
#include "tests/common/url_sink.h"

namespace quillmar {
namespace {

using Dialog = ProblemReportDialog;

using testing::UrlSink;

// Checks the wording that ProblemReportTexts builds and the dialog that shows it. The wording is
// compared as whole strings, without a window. The dialog tests work from inside a running dialog:
// a script queued on a zero timer finds controls by id, types or clicks, and ends the dialog,
// after which the test looks at what is left behind. Run gives 1 for a report to send and 0 for a
// refusal. Activated file links end up in a UrlSink rather than in a desktop program.
TEST(ProblemReportTextsTest, MessageAndFilesLine) {
  ProblemReportTexts texts = ProblemReportTexts::Program();
  EXPECT_EQ(texts.Heading(), QStringLiteral("Quillmar has stopped working."));
  EXPECT_EQ(texts.Message(true), QStringLiteral("Please tell Brevanta about this problem."));
  texts.company_name.clear();
  EXPECT_EQ(texts.Message(true), QStringLiteral("Please tell us about this problem."));

  // The website is cut out of the surrounding comment text and loses its brackets and its trailing
  // slash.
  texts.website = ProblemReportTexts::WebsiteFromComment(u"Support: [http://www.example.com/]");
  EXPECT_EQ(texts.website, QStringLiteral("http://www.example.com"));
  EXPECT_EQ(texts.Message(true),
            QStringLiteral("Please tell us about this problem.\n\nYou can check the website "
                           "<a href=\"http://www.example.com\">www.example.com</a> for a newer version."));
  // With true the site is a link whose visible text drops the scheme; with false it is plain text
  // in quotes and keeps it.
  EXPECT_EQ(texts.Message(false),
            QStringLiteral("Please tell us about this problem.\n\nYou can check the website "
                           "'http://www.example.com' for a newer version."));
  EXPECT_TRUE(ProblemReportTexts::WebsiteFromComment(u"no address here").isEmpty());

  EXPECT_EQ(
      ProblemReportTexts::FilesLine(QStringLiteral("/opt/q/quillmar_Debug.txt"),
                                    QStringLiteral("/opt/q/quillmar_Debug.dmp"), true),
      QStringLiteral("The files <a href=\"file:///opt/q/quillmar_Debug.txt\">quillmar_Debug.txt</a> and "
                     "<a href=\"file:///opt/q/quillmar_Debug.dmp\">quillmar_Debug.dmp</a> will be send. "
                     "They hold part of the program's memory at the time of the fault."));
  // An empty dump path leaves one file, so the sentence turns singular. The ampersand is escaped
  // in both the link target and the visible name, since the line is markup.
  EXPECT_EQ(
      ProblemReportTexts::FilesLine(QStringLiteral("/tmp/a&b_Debug.txt"), QString(), true),
      QStringLiteral("The file <a href=\"file:///tmp/a&amp;b_Debug.txt\">a&amp;b_Debug.txt</a> will be send. "
                     "It holds part of the program's memory at the time of the fault."));
  EXPECT_EQ(
      ProblemReportTexts::FilesLine(QStringLiteral("/x/q_Debug.txt"), QStringLiteral("/x/q_Debug.dmp"),
                                    false),
      QStringLiteral("The files q_Debug.txt and q_Debug.dmp will be send. They hold part of the program's "
                     "memory at the time of the fault."));
}

class ProblemReportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "Open"); }
  // The handler is registered for the whole process and points at this fixture's sink, so it has
  // to go before the sink is destroyed with the fixture.
  void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

  // Runs the dialog; `script` runs once it is shown and must end it.
  int Run(const std::function<void()>& script) {
    // Run blocks until the dialog ends, so the script has to be queued first; the timer fires once
    // an event loop is turning.
    QTimer::singleShot(0, script);
    return dialog.Run(nullptr);
  }
  QLabel* Label(int id) { return qobject_cast<QLabel*>(dialog.GetItem(id)); }
  QLineEdit* Edit(int id) { return qobject_cast<QLineEdit*>(dialog.GetItem(id)); }
  void Click(int id) {
    QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog.GetItem(id)), Qt::LeftButton);
  }

  UrlSink sink;
  Dialog dialog{ProblemReportTexts::Program(), QStringLiteral("/opt/q/quillmar_Debug.txt"),
                QStringLiteral("/opt/q/quillmar_Debug.dmp"), 101};
};

TEST_F(ProblemReportDialogTest, ShowsTheTextsAndLimitsTheFields) {
  const int result = Run([&] {
    EXPECT_EQ(dialog.window()->windowTitle(), QStringLiteral("Quillmar"));
    EXPECT_EQ(Label(Dialog::kHeading)->text(), QStringLiteral("Quillmar has stopped working."));
    // Only the relation is checked, so the test does not depend on the size of the platform's
    // default font.
    EXPECT_GT(Label(Dialog::kHeading)->font().pointSizeF(), Label(Dialog::kMessage)->font().pointSizeF());
    EXPECT_EQ(Label(Dialog::kMessage)->text(), QStringLiteral("Please tell Brevanta about this problem."));
    EXPECT_EQ(Label(Dialog::kDescriptionLabel)->text(),
              QStringLiteral("Can you please describe what you were doing when the problem occurred?"));
    EXPECT_EQ(
        Label(Dialog::kEmailLabel)->text(),
        QStringLiteral("Your E-mail address. It will be kept private. Only used to contact you for more "
                       "details."));
    EXPECT_TRUE(Label(Dialog::kFilesLine)->text().startsWith(QStringLiteral("The files <a href=")));
    EXPECT_FALSE(Label(Dialog::kIcon)->pixmap().isNull());
    EXPECT_EQ(qobject_cast<QAbstractButton*>(dialog.GetItem(ui::kIdOk))->text(),
              QStringLiteral("Send Problem Report"));
    EXPECT_EQ(qobject_cast<QAbstractButton*>(dialog.GetItem(ui::kIdCancel))->text(),
              QStringLiteral("Don't Send"));

    for (const auto& [id, limit] : {std::pair{Dialog::kDescription, 258}, std::pair{Dialog::kEmail, 2046}}) {
      QLineEdit* edit = Edit(id);
      EXPECT_EQ(edit->placeholderText(), QStringLiteral(" optional"));
      edit->setFocus();
      // Typing goes 40 characters past the limit: the description gets 298 keys and must keep 258,
      // the e-mail gets 2086 and must keep 2046.
      QTest::keyClicks(edit, QString(limit + 40, u'x'));
      EXPECT_EQ(edit->text().size(), limit);
    }
    // The dialog's layout is in dialog units: the buttons sit side by side below the fields.
    EXPECT_LT(dialog.GetItem(Dialog::kEmail)->geometry().bottom(),
              dialog.GetItem(ui::kIdOk)->geometry().top());
    EXPECT_LT(dialog.GetItem(ui::kIdOk)->geometry().right(),
              dialog.GetItem(ui::kIdCancel)->geometry().left());
    Click(ui::kIdCancel);
  });
  EXPECT_EQ(result, 0);
}

TEST_F(ProblemReportDialogTest, FileLinksOpenTheReportFiles) {
  Run([&] {
    QLabel* files = Label(Dialog::kFilesLine);
    // Captures each link's target from the label's markup. Emitting linkActivated with it does
    // what a click would, without having to find the link's position on screen.
    const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
    auto match = link.globalMatch(files->text());
    while (match.hasNext()) emit files->linkActivated(match.next().captured(1));
    Click(ui::kIdCancel);
  });
  // A wrong count stops the test here, because the lines below index entries 0 and 1.
  ASSERT_EQ(sink.opened.size(), 2);
  EXPECT_EQ(sink.opened[0].toLocalFile(), QStringLiteral("/opt/q/quillmar_Debug.txt"));
  EXPECT_EQ(sink.opened[1].toLocalFile(), QStringLiteral("/opt/q/quillmar_Debug.dmp"));
}

TEST_F(ProblemReportDialogTest, SendTakesBothFieldsAndDontSendTakesNothing) {
  const int sent = Run([&] {
    QTest::keyClicks(Edit(Dialog::kDescription), QStringLiteral("Reading class 4 of the drive"));
    QTest::keyClicks(Edit(Dialog::kEmail), QStringLiteral("engineer@example.com"));
    Click(ui::kIdOk);
  });
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(dialog.description(), QStringLiteral("Reading class 4 of the drive"));
  EXPECT_EQ(dialog.email(), QStringLiteral("engineer@example.com"));

  // The fixture's dialog already holds a sent answer, so the refusal needs a fresh one. The
  // fixture's Run drives only its own dialog, hence the separate timer.
  Dialog other(ProblemReportTexts::Program(), QString(), QString(), 101);
  QTimer::singleShot(0, [&] {
    QTest::keyClicks(qobject_cast<QLineEdit*>(other.GetItem(Dialog::kDescription)), QStringLiteral("typed"));
    other.window()->close();  // the close box
  });
  EXPECT_EQ(other.Run(nullptr), 0);
  // The field held "typed" when the window closed, yet description() stays empty because the
  // report was not sent.
  EXPECT_TRUE(other.description().isEmpty());
}

}  // namespace
}  // namespace quillmar
