// The whole update, started by the real main window against a local HTTPS update host.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/main_settings.h"
#include "core/program_update_check.h"
#include "storage/settings_store.h"
#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"
#include "tests/common/update_server_files.h"
#include "tests/servers/http_test_server.h"
#include "viewer/main_window.h"

namespace quillmar {
namespace {

using testing::TempFolder;
using testing::Wide;

// Runs a whole program update through a real main window. The fixture fills a temporary folder
// with an old program, serves a signed newer one over loopback HTTPS and writes the server's
// address into the settings store. RunWindow then runs the window while a timer hands each
// question box to the test, which answers it or closes the window. The tests judge the result by
// the program folder's files, the server's requests and the stored settings. SetUp has to finish
// before a window is built, because the settings carry the server's port and Options its
// certificate.
constexpr char kOldProgram[] = "#!/bin/sh\nexit 0\n";
// The relative path `started` lands in the working directory, so this file shows both that the new
// program ran and in which folder.
constexpr char kNewProgram[] = "#!/bin/sh\necho \"$PWD\" > started\n";

class MainWindowUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stays empty when the variable was not set, so TearDown can tell unsetting it from restoring
    // an empty value.
    if (const char* previous = std::getenv("XDG_CONFIG_HOME")) saved_config_ = previous;
    ::setenv("XDG_CONFIG_HOME", (config_ / "config").c_str(), 1);
    // A copy of the program folder: the program (a stand-in script) and the access library.
    const std::filesystem::path library(WideString(testing::LibraryFolder()).ToUtf8Bytes());
    std::filesystem::copy_file(library / "libEtherNetIP.so", program_ / "libEtherNetIP.so");
    std::filesystem::permissions(program_.WriteFile("quillmar", kOldProgram), std::filesystem::perms(0755));

    ASSERT_TRUE(server_.IsRunning());
    server_.Route("/files/quillmar", {.body = kNewProgram});
    // The test expects the program to report version 1.1, so 9.0 counts as newer. Name, version
    // and body given to SignUpdate must be the same ones the answer and the download route use.
    testing::AnswerText answer{.version = "9.0"};
    answer.files = {{.name = "quillmar",
                     .url = server_.Url("/files/quillmar"),
                     .signature = key_.SignUpdate("quillmar", "9.0", kNewProgram)}};
    server_.Route("/common/update.php", {.body = answer.Xml()});

    SettingsStore store;
    ASSERT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey), 1);
    store.WriteNumber(u"Flags", kFlagEPathForm | kFlagCheckUpdates);
    store.WriteString(ProgramUpdateCheck::kHostSetting, Wide("127.0.0.1:" + std::to_string(server_.port())));
  }
  void TearDown() override {
    if (saved_config_)
      ::setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }

  MainWindowOptions Options() {
    MainWindowOptions options;
    // The loopback network's broadcast address keeps discovery on this machine.
    options.broadcast_override = WideString(u"127.255.255.255");
    options.discovery_port = testing::FreeUdpPort();
    options.library_folder = Wide(program_.path().string() + "/");
    options.alias_file = Wide(program_ / "Quillmar.xml");
    options.update_check.key = key_.public_key();
    options.update_check.ca_file = Wide(server_.CertificateFile());
    options.update_check.program_folder = Wide(program_.path());
    options.update_check.program_name = u"quillmar";
    options.update_check.language = u"en";
    return options;
  }

  // Runs the window; `on_question` sees every question box once it is on the screen.
  // True when the window closed within the time.
  bool RunWindow(MainWindow& window, const std::function<void(ui::QuestionBox*)>& on_question) {
    QTimer watching;
    // QPointer turns null when its box is deleted, so a second box that happens to get the same
    // address is still reported as new.
    QPointer<ui::QuestionBox> seen;
    QObject::connect(&watching, &QTimer::timeout, [&] {
      auto* box = window.window() ? window.window()->findChild<ui::QuestionBox*>() : nullptr;
      if (box == nullptr || !box->isVisible() || box == seen) return;
      seen = box;
      on_question(box);
    });
    watching.start(20);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] { window.Close(0); });
    deadline.start(30000);
    window.Run();
    // A single-shot timer is inactive once it has fired. If the window needed the 30 second
    // deadline to close, this returns false.
    return deadline.isActive();
  }

  std::string DeclinedVersion() {
    SettingsStore store;
    store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey);
    WideString declined;
    // The empty default makes a missing value and an empty one look the same to the caller.
    store.ReadString(u"LastCheckVersion", declined, u"");
    return declined.ToUtf8Bytes();
  }

  TempFolder config_;
  TempFolder program_;
  std::optional<std::string> saved_config_;
  testing::HttpTestServer server_{testing::HttpTestServer::Scheme::kHttps};
  testing::UpdateSigningKey key_;
};

TEST_F(MainWindowUpdateTest, YesToBothQuestionsSwapsTheProgramAndStartsTheNewOne) {
  MainWindow window(Options());
  int questions = 0;
  // The window closes by itself after the restart.
  EXPECT_TRUE(RunWindow(window, [&](ui::QuestionBox* box) {
    ++questions;
    box->buttons()->button(QDialogButtonBox::Yes)->click();
  }));

  // One question for the update and one for the restart; the polling reports a box once, however
  // long it stays open.
  EXPECT_EQ(questions, 2);
  EXPECT_EQ(TempFolder::ReadFile(program_ / "quillmar"), kNewProgram);
  EXPECT_EQ(TempFolder::ReadFile(program_ / "quillmar_old"), kOldProgram);
  const auto started = program_ / "started";
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(started); }, 10000));
  EXPECT_EQ(TempFolder::ReadFile(started), program_.path().string() + "\n");
  // The query was the program's own, with its version.
  ASSERT_FALSE(server_.Requests().empty());
  EXPECT_TRUE(server_.Requests()[0].target.starts_with("/common/update.php?p=Quillmar&v=1.1&id="));
}

TEST_F(MainWindowUpdateTest, ClosingTheWindowDuringTheQuestionChangesNothing) {
  MainWindow window(Options());
  int questions = 0;
  EXPECT_TRUE(RunWindow(window, [&](ui::QuestionBox*) {
    ++questions;
    // Closes from inside the timer callback, while the box is still open and no button has been
    // pressed.
    window.Close(0);
  }));
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(TempFolder::ReadFile(program_ / "quillmar"), kOldProgram);
  EXPECT_FALSE(std::filesystem::exists(program_ / "quillmar_new"));
  EXPECT_EQ(DeclinedVersion(), "");  // not answered, so not declined either
}

}  // namespace
}  // namespace quillmar
