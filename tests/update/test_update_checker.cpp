// The update check against a local HTTPS server: start rules, questions, the three file steps, the restart,
// refusals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "storage/settings_store.h"
#include "tests/common/temp_folder.h"
#include "tests/common/update_server_files.h"
#include "tests/servers/http_test_server.h"
#include "update/update_checker.h"
#include "update/update_installer.h"

namespace quillmar {
namespace {

using testing::AnswerFile;
using testing::AnswerText;
using testing::HttpTestServer;
using testing::TempFolder;
using testing::Wide;

constexpr std::u16string_view kKeyPath = u"Software\\Brevanta\\QuillmarUpdateTest";
constexpr std::int64_t kNow = 1'800'000'000;

// Answers the questions as told and records what the checker asked of the window.
class RecordingOwner : public UpdateOwner {
 public:
  bool answer_update = true;
  bool answer_restart = true;

  bool Hook() override { return ++hooks == 1; }
  void Unhook() override { --hooks; }
  bool Ask(UpdateQuestion question, const UpdateQuestionTexts& texts) override {
    std::lock_guard lock(mutex);
    questions.emplace_back(question, texts.text);
    return question == UpdateQuestion::kUpdate ? answer_update : answer_restart;
  }
  void Cancel() override {}
  void OpenFile(std::u16string_view path) override {
    std::lock_guard lock(mutex);
    opened = WideString(path);
  }
  void RequestClose() override { close_requested = true; }

  std::mutex mutex;
  int hooks = 0;
  std::vector<std::pair<UpdateQuestion, WideString>> questions;
  std::optional<WideString> opened;
  bool close_requested = false;
};

class UpdateCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* previous = std::getenv("XDG_CONFIG_HOME")) saved_config_ = previous;
    ::setenv("XDG_CONFIG_HOME", (config_.path() / "config").c_str(), 1);
    ASSERT_TRUE(server_.IsRunning());
    // A program folder with the program and its library, as unpacked by the user.
    std::filesystem::permissions(program_.WriteFile("Quillmar", "#!/bin/sh\nexit 0\n"),
                                 std::filesystem::perms(0755));
    program_.WriteFile("libEtherNetIP.so", "old library");
  }
  void TearDown() override {
    if (saved_config_)
      ::setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }

  UpdateCheckSettings Settings() {
    UpdateCheckSettings settings;
    settings.query_url = Wide(server_.Url("/common/update.php?p=Quillmar"));
    settings.key_path = kKeyPath;
    settings.time_stamp_name = u"LastCheck";
    settings.item_type = u"1";
    settings.own_version = {1, 2};
    settings.key = key_.public_key();
    settings.program_folder = Wide(program_.path());
    settings.program_name = u"Quillmar";
    settings.desktop_folder = Wide(desktop_.path());
    settings.language = u"en";
    settings.machine_id = u"1110-3322-5544-EE04";
    settings.ca_file = Wide(server_.CertificateFile());
    settings.clock = [] { return kNow; };
    return settings;
  }

  // Serves a file with its signature (for its name and the version) and returns its url element.
  AnswerFile Serve(const std::string& path, const std::string& bytes, const std::string& name,
                   const std::string& zip = "", const std::string& version = "1.3") {
    server_.Route(path, {.body = bytes});
    return {.name = name,
            .zip = zip,
            .url = server_.Url(path),
            .signature = key_.SignUpdate(zip.empty() ? name : zip, version, bytes)};
  }

  void Answer(const AnswerText& text) { server_.Route("/common/update.php", {.body = text.Xml()}); }

  // Runs one check to its end.
  void RunCheck(UpdateCheckSettings settings) {
    UpdateChecker checker;
    checker.Start(std::move(settings), owner_);
    checker.WaitForCheck();
    checker.Stop();
    EXPECT_EQ(owner_.hooks, 0);
  }

  int QueryCount() const {
    int count = 0;
    for (const auto& request : server_.Requests()) count += request.target.starts_with("/common/update.php");
    return count;
  }

  bool QueryCountReaches(int count) {
    for (int i = 0; i < 200; ++i) {
      if (QueryCount() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  std::uint64_t StoredNumber(std::u16string_view name) {
    SettingsStore store;
    store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kKeyPath);
    return store.ReadNumber(name, 12345);
  }
  void Store(std::u16string_view name, std::uint64_t value) {
    SettingsStore store;
    store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kKeyPath);
    store.WriteNumber(name, value);
  }
  void Store(std::u16string_view name, std::u16string_view text) {
    SettingsStore store;
    store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kKeyPath);
    store.WriteString(name, text);
  }

  TempFolder config_;
  TempFolder program_;
  TempFolder desktop_;
  std::optional<std::string> saved_config_;
  HttpTestServer server_{HttpTestServer::Scheme::kHttps};
  testing::UpdateSigningKey key_;
  RecordingOwner owner_;
};

TEST_F(UpdateCheckerTest, StartRulesDecideWhetherTheServerIsAsked) {
  Answer({.version = "1.2"});  // never newer: only whether the query came counts here
  const struct {
    const char* what;
    std::optional<std::uint64_t> stored;
    std::uint32_t options;
    bool query;
    std::uint64_t stored_after;
  } cases[] = {
      {"never checked", std::nullopt, 0, true, kNow},
      {"checked eight days ago", kNow - 8 * 86400, 0, true, kNow},
      {"checked yesterday", kNow - 86400, 0, false, kNow - 86400},
      {"checked yesterday, interval ignored", kNow - 86400, UpdateCheckSettings::kIgnoreInterval, true, kNow},
      {"reset request", 0xFFFFFFFFu, 0, false, 0},
      {"reset request in the low 32 bits", 0x1FFFFFFFFull, 0, false, 0},
      {"configure only", std::nullopt, UpdateCheckSettings::kConfigureOnly, false, kNow},
      {"no update host", kNow - 8 * 86400, 0, false, kNow - 8 * 86400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_.ForgetRequests();
    if (c.stored)
      Store(u"LastCheck", *c.stored);
    else
      Store(u"LastCheck", u"");
    UpdateCheckSettings settings = Settings();
    settings.options = c.options;
    if (std::string_view(c.what) == "no update host") settings.query_url.Clear();
    RunCheck(std::move(settings));
    EXPECT_EQ(QueryCount(), c.query ? 1 : 0);
    EXPECT_EQ(StoredNumber(u"LastCheck"), c.stored_after);
  }
}

TEST_F(UpdateCheckerTest, QueryCarriesVersionAndIdentifierAndInstalledProgramsNeverAsk) {
  Answer({.version = "1.2"});
  RunCheck(Settings());
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/common/update.php?p=Quillmar&v=1.2&id=1110-3322-5544-EE04");
  EXPECT_EQ(requests[0].Header("User-Agent"), "AutoUpdate");
  EXPECT_TRUE(owner_.questions.empty());  // 1.2 is not newer than 1.2

  // A program folder the user may not write to belongs to an installed program.
  server_.ForgetRequests();
  Store(u"LastCheck", u"");
  UpdateCheckSettings settings = Settings();
  settings.program_folder = u"/usr/lib/quillmar/";
  RunCheck(std::move(settings));
  EXPECT_EQ(QueryCount(), 0);
  EXPECT_EQ(StoredNumber(u"LastCheck"), 12345u);  // not even the time stamp is touched
}

TEST_F(UpdateCheckerTest, DeclinedVersionIsNotOfferedAgainButANewerOneIs) {
  AnswerText text{.version = "1.3"};
  text.files = {Serve("/files/Quillmar", "new program", "Quillmar")};
  Answer(text);
  owner_.answer_update = false;
  UpdateCheckSettings settings = Settings();
  settings.options = UpdateCheckSettings::kIgnoreInterval;
  RunCheck(settings);
  ASSERT_EQ(owner_.questions.size(), 1u);
  EXPECT_EQ(owner_.questions[0].second, u"A new version is ready.");
  {
    SettingsStore store;
    store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kKeyPath);
    WideString declined;
    store.ReadString(u"LastCheckVersion", declined, u"");
    EXPECT_EQ(declined, u"1.3");
  }
  RunCheck(settings);
  EXPECT_EQ(owner_.questions.size(), 1u);  // 1.3 again: no question
  text.version = "1.4";
  Answer(text);
  RunCheck(settings);
  EXPECT_EQ(owner_.questions.size(), 2u);
  EXPECT_EQ(TempFolder::ReadFile(program_ / "Quillmar").substr(0, 2), "#!");  // No: nothing replaced
}

TEST_F(UpdateCheckerTest, UpdateSwapsFilesKeepsOldOnesAndRestartsTheNewProgram) {
  // The new program writes its folder aside and renames it into place, so that the file this test
  // waits for appears only whole.
  const std::string new_program = "#!/bin/sh\necho \"$PWD\" > starting && mv starting started\n";
  AnswerText text;
  text.files = {Serve("/files/Quillmar", new_program, "Quillmar"),
                Serve("/files/lib", "new library", "libEtherNetIP.so")};
  Answer(text);
  RunCheck(Settings());

  EXPECT_EQ(TempFolder::ReadFile(program_ / "Quillmar"), new_program);
  EXPECT_EQ(TempFolder::ReadFile(program_ / "Quillmar_old"), "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(TempFolder::ReadFile(program_ / "libEtherNetIP_old.so"), "old library");
  EXPECT_EQ(TempFolder::ReadFile(program_ / "libEtherNetIP.so"), "new library");
  ASSERT_EQ(owner_.questions.size(), 2u);
  EXPECT_EQ(owner_.questions[1].first, UpdateQuestion::kRestart);
  EXPECT_TRUE(owner_.close_requested);
  // The new program runs from its folder. It runs on its own, so this waits for its file for as
  // long as a loaded machine may take to start a shell.
  const auto started = program_ / "started";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(started) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(std::filesystem::exists(started)) << "the new program did not start";
  EXPECT_EQ(TempFolder::ReadFile(started), program_.path().string() + "\n");
}

TEST_F(UpdateCheckerTest, ZipUpdateWithoutRestartKeepsTheProgramRunning) {
  const std::string archive =
      testing::ZipArchiveBytes({{.path = "Quillmar", .content = "zipped program", .mode = 0755},
                                {.path = "share/readme.txt", .content = "read me"}});
  AnswerText text{.restart = false};
  text.files = {Serve("/files/Quillmar.zip", archive, "Quillmar", "Quillmar.zip")};
  Answer(text);
  RunCheck(Settings());

  EXPECT_EQ(TempFolder::ReadFile(program_ / "Quillmar_old"), "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(TempFolder::ReadFile(program_ / "Quillmar"), "zipped program");
  EXPECT_EQ(TempFolder::ReadFile(program_ / "share/readme.txt"), "read me");
  EXPECT_FALSE(std::filesystem::exists(program_ / "Quillmar_new.zip"));
  EXPECT_EQ(owner_.questions.size(), 1u);
  EXPECT_FALSE(owner_.close_requested);
}

TEST_F(UpdateCheckerTest, FileWithoutNameLandsOnTheDesktopAndIsOpenedInsteadOfTheProgram) {
  AnswerText text{.restart_en = ""};  // an empty restart text restarts without asking
  server_.Route("/download.php", {.body = "installer"});
  text.files = {{.url = server_.Url("/download.php?file=setup.deb"),
                 .signature = key_.SignUpdate("setup.deb", "1.3", "installer")}};
  Answer(text);
  RunCheck(Settings());
  EXPECT_EQ(TempFolder::ReadFile(desktop_ / "setup.deb"), "installer");
  ASSERT_TRUE(owner_.opened.has_value());
  EXPECT_EQ(*owner_.opened, Wide(desktop_ / "setup.deb"));
  EXPECT_EQ(owner_.questions.size(), 1u);
  EXPECT_TRUE(owner_.close_requested);
  EXPECT_EQ(testing::FolderContents(desktop_.path()).size(), 1u);  // no private download left behind
}

// A file of the user's under the same name is never touched: not when the download fails
// its check, and not when it succeeds (the new file then takes a free name beside it).
TEST_F(UpdateCheckerTest, FileWithoutNameNeverReplacesOneOnTheDesktop) {
  desktop_.WriteFile("setup.deb", "the user's own document");
  server_.Route("/download.php", {.body = "installer"});
  for (const bool good : {false, true}) {
    SCOPED_TRACE(good);
    owner_.opened.reset();
    AnswerText text{.restart_en = ""};
    text.files = {{.url = server_.Url("/download.php?file=setup.deb"),
                   .signature = key_.SignUpdate("setup.deb", "1.3", good ? "installer" : "other")}};
    Answer(text);
    UpdateCheckSettings settings = Settings();
    settings.options = UpdateCheckSettings::kIgnoreInterval;
    RunCheck(std::move(settings));
    EXPECT_EQ(TempFolder::ReadFile(desktop_ / "setup.deb"), "the user's own document");
    EXPECT_EQ(testing::FolderContents(desktop_.path()).size(), good ? 2u : 1u);
    EXPECT_EQ(owner_.opened.has_value(), good);
  }
  EXPECT_EQ(TempFolder::ReadFile(desktop_ / "setup (2).deb"), "installer");
  EXPECT_EQ(*owner_.opened, Wide(desktop_ / "setup (2).deb"));
}

// Every refusal ends the update before anything in the program folder changes.
TEST_F(UpdateCheckerTest, RefusedFilesChangeNothingInTheProgramFolder) {
  HttpTestServer plain;
  ASSERT_TRUE(plain.IsRunning());
  plain.Route("/files/Quillmar", {.body = "new program"});
  server_.Route("/redirected", {.status = 302, .headers = {{"Location", plain.Url("/files/Quillmar")}}});
  const std::string escaping = testing::ZipArchiveBytes({{.path = "../escaped", .content = "x"}});

  const struct {
    const char* what;
    std::vector<AnswerFile> files;
  } cases[] = {
      {"bad signature",
       {{.name = "Quillmar",
         .url = server_.Url("/files/good"),
         .signature = key_.SignUpdate("Quillmar", "1.3", "other")}}},
      {"no signature", {{.name = "Quillmar", .url = server_.Url("/files/good")}}},
      {"escaping zip entry", {Serve("/files/bad.zip", escaping, "Quillmar", "Quillmar.zip")}},
      {"name with ../", {Serve("/files/good", "new program", "../Quillmar")}},
      {"zip name with /", {Serve("/files/good", "new program", "Quillmar", "sub/Quillmar.zip")}},
      {"http url",
       {{.name = "Quillmar",
         .url = plain.Url("/files/Quillmar"),
         .signature = key_.SignUpdate("Quillmar", "1.3", "new program")}}},
      {"redirect to http",
       {{.name = "Quillmar",
         .url = server_.Url("/redirected"),
         .signature = key_.SignUpdate("Quillmar", "1.3", "new program")}}},
      {"second file bad",
       {Serve("/files/good", "new program", "Quillmar"),
        {.name = "libEtherNetIP.so",
         .url = server_.Url("/files/good"),
         .signature = key_.SignUpdate("libEtherNetIP.so", "1.3", "other")}}},
  };
  server_.Route("/files/good", {.body = "new program"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerText text;
    text.files = c.files;
    Answer(text);
    const auto before = testing::FolderContents(program_.path());
    UpdateCheckSettings settings = Settings();
    settings.options = UpdateCheckSettings::kIgnoreInterval;
    RunCheck(std::move(settings));
    // Files fetched before the refused one are deleted again.
    EXPECT_EQ(testing::FolderContents(program_.path()), before);
    EXPECT_FALSE(std::filesystem::exists(program_.path().parent_path() / "Quillmar"));
    EXPECT_FALSE(owner_.close_requested);
  }
  EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(UpdateCheckerTest, ProgramToExecuteMustLieInsideTheProgramFolder) {
  // The program folder is "app"; beside it lies a program that the answer must not reach.
  const std::string script = "#!/bin/sh\necho \"$PWD\" > \"$(dirname \"$0\")/ran\"\n";
  for (const char* file : {"run", "app/tools/run"}) {
    std::filesystem::permissions(program_.WriteFile(file, script), std::filesystem::perms(0755));
  }
  program_.WriteFile("app/libEtherNetIP.so", "old library");
  for (const char* execute : {"../run", "tools/run"}) {
    SCOPED_TRACE(execute);
    owner_.close_requested = false;
    AnswerText text{.execute = execute};
    text.files = {Serve("/files/lib", "new library", "libEtherNetIP.so")};
    Answer(text);
    UpdateCheckSettings settings = Settings();
    settings.program_folder = Wide(program_ / "app/");
    settings.options = UpdateCheckSettings::kIgnoreInterval;
    RunCheck(std::move(settings));
    EXPECT_EQ(TempFolder::ReadFile(program_ / "app/libEtherNetIP.so"), "new library");
    // A refused program is not started, and the window stays open without it.
    EXPECT_EQ(owner_.close_requested, std::string_view(execute) == "tools/run");
  }
  const auto ran = program_ / "app/tools/ran";
  for (int i = 0; i < 100 && !std::filesystem::exists(ran); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(TempFolder::ReadFile(ran), (program_ / "app").string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(program_ / "ran"));
}

TEST_F(UpdateCheckerTest, StopCutsAWaitingTransferShort) {
  server_.Route("/common/update.php", {.body = AnswerText{}.Xml(), .delay_ms = 20000});
  UpdateChecker checker;
  checker.Start(Settings(), owner_);
  ASSERT_TRUE(QueryCountReaches(1));
  const auto before = std::chrono::steady_clock::now();
  checker.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_TRUE(owner_.questions.empty());
}

TEST_F(UpdateCheckerTest, WithoutAKeyTheUserIsNotEvenAsked) {
  AnswerText text;
  text.files = {Serve("/files/Quillmar", "new program", "Quillmar")};
  Answer(text);
  UpdateCheckSettings settings = Settings();
  settings.key.reset();
  RunCheck(std::move(settings));
  EXPECT_EQ(QueryCount(), 1);
  EXPECT_TRUE(owner_.questions.empty());
  EXPECT_FALSE(std::filesystem::exists(program_ / "Quillmar_new"));
}

// Servers that misbehave or mean harm, and answers that cannot be installed: the check
// ends, the program folder is byte for byte as before (a backup of the update before
// included), and the checker's thread ends by itself within its bounds.
TEST_F(UpdateCheckerTest, HostileServersLeaveTheProgramFolderAsItWas) {
  program_.WriteFile("Quillmar_old", "backup of the update before");
  program_.WriteFile("sub", "a file where an archive wants a folder");
  HttpTestServer plain;
  ASSERT_TRUE(plain.IsRunning());
  plain.Route("/files/Quillmar", {.body = "new program"});
  server_.Route("/to-http", {.status = 307, .headers = {{"Location", plain.Url("/files/Quillmar")}}});
  server_.Route("/endless", {.body_size = std::int64_t{1} << 40});
  server_.Route("/endless-chunked", {.body_size = std::int64_t{1} << 40, .chunked = true});
  server_.Route("/trickle", {.body = std::string(4000, 't'), .trickle_ms = 300});
  const std::string linked = testing::ZipArchiveBytes(
      {{.path = "Quillmar", .content = "zipped"}, {.path = "lib", .link_target = "Quillmar"}});
  const std::string chained = testing::ZipArchiveBytes({{.path = "a/up", .link_target = ".."},
                                                        {.path = "b", .link_target = "a/up/.."},
                                                        {.path = "b/escaped", .content = "x"}});
  const std::string bomb =
      testing::ZipArchiveBytes({{.path = "Quillmar", .content = std::string(40 << 20, '\0')}});
  std::string noise(200000, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string large = testing::ZipArchiveBytes({{.path = "Quillmar", .content = noise}});
  const std::string into_file = testing::ZipArchiveBytes({{.path = "sub/plugin.so", .content = "x"}});

  const struct {
    const char* what;
    std::string answer;  // the update answer's route, empty: the answer below
    std::vector<AnswerFile> files;
    std::string version = "1.3";
    bool asked = true;
  } cases[] = {
      {"answer streams without end", "/endless", {}, "1.3", false},
      {"answer trickles", "/trickle", {}, "1.3", false},
      {"file trickles",
       "",
       {{.name = "Quillmar",
         .url = server_.Url("/trickle"),
         .signature = key_.SignUpdate("Quillmar", "1.3", "")}}},
      {"file redirected to http",
       "",
       {{.name = "Quillmar",
         .url = server_.Url("/to-http"),
         .signature = key_.SignUpdate("Quillmar", "1.3", "new program")}}},
      {"signed for an older version", "", {Serve("/files/old", "old program", "Quillmar", "", "1.1")}},
      {"signed under another name",
       "",
       {Serve("/files/lib", "new library", "libEtherNetIP.so"),
        {.name = "Quillmar",
         .url = server_.Url("/files/lib"),
         .signature = key_.SignUpdate("libEtherNetIP.so", "1.3", "new library")}}},
      {"answer not newer, file signed for it",
       "",
       {Serve("/files/same", "same program", "Quillmar", "", "1.2")},
       "1.2",
       false},
      {"failing install step after a good one",
       "",
       {Serve("/files/Quillmar", "new program", "Quillmar"),
        Serve("/files/into.zip", into_file, "plugin.so", "plugin.zip")}},
      {"linked entry", "", {Serve("/files/linked.zip", linked, "Quillmar", "Quillmar.zip")}},
      {"chained links", "", {Serve("/files/chained.zip", chained, "Quillmar", "Quillmar.zip")}},
      {"bomb", "", {Serve("/files/bomb.zip", bomb, "Quillmar", "Quillmar.zip")}},
      {"larger than the unpacked limit", "", {Serve("/files/large.zip", large, "Quillmar", "Quillmar.zip")}},
      {"file announced larger than the download cap",
       "",
       {{.name = "Quillmar",
         .url = server_.Url("/endless"),
         .signature = key_.SignUpdate("Quillmar", "1.3", "")}}},
      {"file streams past the download cap unannounced",
       "",
       {{.name = "Quillmar",
         .url = server_.Url("/endless-chunked"),
         .signature = key_.SignUpdate("Quillmar", "1.3", "")}}},
      {"http url, not even asked",
       "",
       {{.name = "Quillmar",
         .url = plain.Url("/files/Quillmar"),
         .signature = key_.SignUpdate("Quillmar", "1.3", "new program")}},
       "1.3",
       false},
      {"name with a separator, not even asked",
       "",
       {Serve("/files/Quillmar", "new program", "sub/Quillmar")},
       "1.3",
       false},
      {"no signature, not even asked",
       "",
       {{.name = "Quillmar", .url = server_.Url("/files/Quillmar")}},
       "1.3",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    owner_.questions.clear();
    Store(u"LastCheckVersion", u"");
    AnswerText text{.version = c.version};
    text.files = c.files;
    if (c.answer.empty()) {
      Answer(text);
    } else {
      server_.Route("/common/update.php",
                    c.answer == "/endless" ? HttpTestServer::Answer{.body_size = std::int64_t{1} << 40}
                                           : HttpTestServer::Answer{.body = text.Xml(), .trickle_ms = 300});
    }
    const auto before = testing::FolderContents(program_.path());
    UpdateCheckSettings settings = Settings();
    settings.options = UpdateCheckSettings::kIgnoreInterval;
    settings.http_limits.answer_bytes = 1 << 20;
    settings.http_limits.low_speed_bytes = 100;
    settings.http_limits.low_speed_seconds = 2;
    settings.zip_limits.total_bytes = 100000;
    settings.download_cap_bytes = 1 << 20;
    const auto desktop_before = testing::FolderContents(desktop_.path());
    const auto start = std::chrono::steady_clock::now();
    RunCheck(std::move(settings));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(testing::FolderContents(program_.path()), before);
    EXPECT_EQ(testing::FolderContents(desktop_.path()), desktop_before);
    EXPECT_EQ(owner_.questions.size(), c.asked ? 1u : 0u);
    EXPECT_FALSE(owner_.close_requested);
  }
  EXPECT_TRUE(plain.Requests().empty());
  EXPECT_FALSE(std::filesystem::exists(program_.path().parent_path() / "escaped"));
}

// Good updates as they must keep working: a file the folder did not have yet, a backup
// that replaces the one of the update before, an archive into a folder reached through a link.
TEST_F(UpdateCheckerTest, UpdateThatAddsAFileOrGoesThroughALinkedFolderInstalls) {
  program_.WriteFile("Quillmar_old", "backup of the update before");
  AnswerText text{.restart = false};
  text.files = {Serve("/files/Quillmar", "new program", "Quillmar"),
                Serve("/files/plugin", "new plugin", "plugin.so")};
  Answer(text);
  RunCheck(Settings());
  EXPECT_EQ(TempFolder::ReadFile(program_ / "Quillmar"), "new program");
  EXPECT_EQ(TempFolder::ReadFile(program_ / "Quillmar_old"), "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(TempFolder::ReadFile(program_ / "plugin.so"), "new plugin");
  EXPECT_FALSE(std::filesystem::exists(program_ / "plugin_old.so"));
  EXPECT_NE(std::filesystem::status(program_ / "Quillmar").permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
  // Only the named files and their backups: nothing kept aside is left over.
  const auto contents = testing::FolderContents(program_.path());
  ASSERT_EQ(contents.size(), 4u);

  TempFolder elsewhere;
  const auto linked_folder = elsewhere / "program";
  std::filesystem::create_directory_symlink(program_.path(), linked_folder);
  const std::string archive =
      testing::ZipArchiveBytes({{.path = "Quillmar", .content = "zipped program", .mode = 0755},
                                {.path = "share/readme.txt", .content = "read me"}});
  text.files = {Serve("/files/Quillmar.zip", archive, "Quillmar", "Quillmar.zip")};
  Answer(text);
  UpdateCheckSettings settings = Settings();
  settings.program_folder = Wide(linked_folder);
  settings.options = UpdateCheckSettings::kIgnoreInterval;
  RunCheck(std::move(settings));
  EXPECT_EQ(TempFolder::ReadFile(program_ / "Quillmar"), "zipped program");
  EXPECT_EQ(TempFolder::ReadFile(program_ / "Quillmar_old"), "new program");
  EXPECT_EQ(TempFolder::ReadFile(program_ / "share/readme.txt"), "read me");
  EXPECT_FALSE(std::filesystem::exists(program_ / "Quillmar_new.zip"));
}

}  // namespace
}  // namespace quillmar

namespace quillmar {
namespace {

// The partial files of the program folder that a fetch of "Quillmar" writes into.
std::vector<std::string> PartialFiles(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    const std::string name = item.path().filename().string();
    if (name.starts_with(".Quillmar_new") && name.find(UpdateInstaller::kPartialTag) != std::string::npos)
      names.push_back(name);
  }
  return names;
}

// A fetch killed midway leaves its partial file; while the fetching process lives, the start
// of another instance keeps it, and once it is dead the next start removes it (and nothing else).
TEST_F(UpdateCheckerTest, FileOfAKilledFetchIsRemovedAtTheNextStart) {
  server_.Route("/trickle", {.body = std::string(100000, 't'), .trickle_ms = 50});
  program_.WriteFile(".notes.partial-of-mine", "a user's file that only looks alike");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HttpClient client;
    client.RequireHttps(true);
    client.TrustOnly(Wide(server_.CertificateFile()));
    UpdateInstaller installer({.program_folder = WideString(Wide(program_.path().string() + "/")),
                               .desktop_folder = WideString(Wide(desktop_.path().string() + "/")),
                               .key = key_.public_key()},
                              client);
    const std::vector<UpdateFile> files = {{.name = WideString(u"Quillmar"),
                                            .zip = {},
                                            .url = WideString(Wide(server_.Url("/trickle"))),
                                            .signature = {}}};
    installer.Download(files, u"1.3");
    ::_exit(0);
  }
  bool fetching = false;
  for (int i = 0; i < 400 && !fetching; ++i) {
    fetching = PartialFiles(program_.path()).size() == 1 &&
               std::filesystem::file_size(program_.path() / PartialFiles(program_.path())[0]) > 0;
    if (!fetching) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  const std::vector<std::string> partial = PartialFiles(program_.path());
  UpdateInstaller::RemoveLeftovers(Wide(program_.path().string() + "/"));
  EXPECT_EQ(PartialFiles(program_.path()), partial) << "a running fetch keeps its file";
  ::kill(child, SIGKILL);
  int child_status = 0;
  ::waitpid(child, &child_status, 0);
  ASSERT_TRUE(fetching);
  EXPECT_EQ(partial.size(), 1u);

  // The next start: the check is not even due, the leftover goes all the same.
  Store(u"LastCheck", static_cast<std::uint64_t>(kNow));
  RunCheck(Settings());
  EXPECT_TRUE(PartialFiles(program_.path()).empty());
  EXPECT_TRUE(std::filesystem::exists(program_ / ".notes.partial-of-mine"));
  EXPECT_TRUE(std::filesystem::exists(program_ / "Quillmar"));
}

}  // namespace
}  // namespace quillmar
