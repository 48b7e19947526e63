// The whole update, started by the real main window against a local HTTPS update host.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "core/main_settings.h"
#include "core/program_update_check.h"
#include "support/settings_store.h"
#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"
#include "tests/common/update_server_files.h"
#include "tests/servers/http_test_server.h"
#include "viewer/main_window.h"

namespace quillmar {
namespace {

using testing::TempFolder;
using testing::Wide;

class MainWindowUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* previous = std::getenv("XDG_CONFIG_HOME")) saved_config_ = previous;
    ::setenv("XDG_CONFIG_HOME", (config_ / "config").c_str(), 1);
  }
  void TearDown() override {
    if (saved_config_) ::setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
  }

  TempFolder config_;
  std::optional<std::string> saved_config_;
};

TEST_F(MainWindowUpdateTest, YesToBothQuestionsSwapsTheProgramAndStartsTheNewOne) {
  // A copy of the program folder: the program (a stand-in script) and the access library.
  TempFolder program;
  const std::filesystem::path library(WideString(testing::LibraryFolder()).ToUtf8Bytes());
  std::filesystem::copy_file(library / "libEtherNetIP.so", program / "libEtherNetIP.so");
  std::filesystem::permissions(program.WriteFile("quillmar", "#!/bin/sh\nexit 0\n"), std::filesystem::perms(0755));

  testing::HttpTestServer server(testing::HttpTestServer::Scheme::kHttps);
  ASSERT_TRUE(server.IsRunning());
  testing::UpdateSigningKey key;
  const std::string new_program = "#!/bin/sh\necho \"$PWD\" > started\n";
  server.Route("/files/quillmar", {.body = new_program});
  testing::AnswerText answer{.version = "9.0"};
  answer.files = {{.name = "quillmar", .url = server.Url("/files/quillmar"), .signature = key.Sign(new_program)}};
  server.Route("/common/update.php", {.body = answer.Xml()});

  {
    SettingsStore store;
    ASSERT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey), 1);
    store.WriteNumber(u"Flags", kFlagEPathForm | kFlagCheckUpdates);
    store.WriteString(ProgramUpdateCheck::kHostSetting, Wide("127.0.0.1:" + std::to_string(server.port())));
  }

  MainWindowOptions options;
  options.broadcast_override = WideString(u"127.255.255.255");
  options.discovery_port = testing::FreeUdpPort();
  options.library_folder = Wide(program.path().string() + "/");
  options.alias_file = Wide(program / "Quillmar.xml");
  options.update_check.key = key.public_key();
  options.update_check.ca_file = Wide(server.CertificateFile());
  options.update_check.program_folder = Wide(program.path());
  options.update_check.program_name = u"quillmar";
  options.update_check.language = u"en";
  MainWindow window(options);

  int questions_answered = 0;
  QTimer answering;
  QObject::connect(&answering, &QTimer::timeout, [&] {
    auto* box = window.window() ? window.window()->findChild<ui::QuestionBox*>() : nullptr;
    if (box == nullptr || !box->isVisible()) return;
    ++questions_answered;
    box->buttons()->button(QDialogButtonBox::Yes)->click();
  });
  answering.start(20);
  // The window closes by itself after the restart; a window still open after this long failed.
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [&] { window.Close(0); });
  deadline.start(30000);
  window.Run();
  answering.stop();
  EXPECT_TRUE(deadline.isActive());
  deadline.stop();

  EXPECT_EQ(questions_answered, 2);
  EXPECT_EQ(TempFolder::ReadFile(program / "quillmar"), new_program);
  EXPECT_EQ(TempFolder::ReadFile(program / "quillmar_old"), "#!/bin/sh\nexit 0\n");
  const auto started = program / "started";
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(started); }, 10000));
  EXPECT_EQ(TempFolder::ReadFile(started), program.path().string() + "\n");
  // The query was the program's own, with its version.
  ASSERT_FALSE(server.Requests().empty());
  EXPECT_TRUE(server.Requests()[0].target.starts_with("/common/update.php?p=Quillmar&v=1.1&id="));
}

}  // namespace
}  // namespace quillmar
