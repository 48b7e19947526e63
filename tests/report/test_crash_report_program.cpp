// The program as it is started: it reports its own crash, and a "--crash-report" run of it
// completes a report's stack without showing anything when no report host is set.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <filesystem>

#include "crash/crash_stack_section.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

using testing::TempFolder;

std::filesystem::path BinFolder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

QString Text(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

TEST(CrashReportProgram, AReportRunOfTheProgramWalksTheStackAndShowsNoDialogWithoutHost) {
  TempFolder folder;
  QProcess child;
  child.start(Text(BinFolder() / "crash_child"),
              {QStringLiteral("null-write"), Text(folder / "child"), Text(folder / "fallback")});
  ASSERT_TRUE(child.waitForFinished(60000));
  // Take the walked stack out again; the program's report run must put it back.
  const std::string written = TempFolder::ReadFile(folder / "child_Debug.txt");
  ASSERT_NE(written.find("WriteThroughNullPointer"), std::string::npos);
  const std::string emptied = CrashStackSection::Replace(written, "");
  ASSERT_EQ(emptied.find("WriteThroughNullPointer"), std::string::npos);
  folder.WriteFile("child_Debug.txt", emptied);

  QProcess report;
  report.start(Text(BinFolder() / "quillmar"),
               {QStringLiteral("--crash-report"), Text(folder / "child_Debug.dmp"),
                Text(folder / "child_Debug.txt"), QString(), QStringLiteral("/services/velmic/report.php"),
                QString(), QString(), QStringLiteral("101")});
  ASSERT_TRUE(report.waitForFinished(60000));
  EXPECT_EQ(report.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(report.exitCode(), 1);  // no dialog was shown
  EXPECT_EQ(TempFolder::ReadFile(folder / "child_Debug.txt"), written);
}

TEST(CrashReportProgram, TheProgramReportsItsOwnFaultBesideItself) {
  TempFolder folder;
  // The report files go beside the executable, so the program runs from a copy of its folder.
  for (const char* name : {"quillmar", "libEtherNetIP.so"}) {
    std::filesystem::copy_file(BinFolder() / name, folder / name);
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Text(folder / "config"));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), Text(folder / "data"));
  QProcess program;
  program.setProcessEnvironment(environment);
  // The demo searches on loopback only.
  program.start(Text(folder / "quillmar"), {QStringLiteral("--demo")});
  ASSERT_TRUE(program.waitForStarted(10000));
  QThread::msleep(1500);  // let it reach its window
  ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGSEGV), 0);
  ASSERT_TRUE(program.waitForFinished(60000));
  // No report host: the signal goes on to the system, which ends the program by it.
  EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);

  const std::string report = TempFolder::ReadFile(folder / "quillmar_Debug.txt");
  EXPECT_EQ(report.rfind("Exception [0xE000000B] at 0x", 0), 0u) << report.substr(0, 200);
  EXPECT_NE(report.find("\r\nStack:\r\n"), std::string::npos);
  EXPECT_NE(report.find("quillmar:main"), std::string::npos) << report;
  EXPECT_TRUE(std::filesystem::exists(folder / "quillmar_Debug.dmp"));
}

}  // namespace
}  // namespace quillmar
