// Crash reporter end to end: a child program faults on purpose; its report files, the dump read
// back, the walked stack and the way it dies.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "crash/crash_dump_reader.h"
#include "tests/common/temp_folder.h"

extern char** environ;

namespace quillmar {
namespace {

struct ChildEnd {
  bool finished = false;
  int status = 0;
  pid_t pid = 0;
};

std::filesystem::path ChildProgram() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "crash_child";
}

pid_t StartChild(const std::string& mode, const std::filesystem::path& base,
                 const std::filesystem::path& fallback) {
  const std::string program = ChildProgram().string();
  const std::string base_text = base.string(), fallback_text = fallback.string();
  const char* arguments[] = {program.c_str(), mode.c_str(), base_text.c_str(), fallback_text.c_str(),
                             nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char* const*>(arguments), environ) !=
      0) {
    return 0;
  }
  return pid;
}

// Runs the crash child and waits for it; a child that is still alive after a minute (a handler
// that loops or hangs) is killed and reported as not finished.
ChildEnd RunChild(const std::string& mode, const std::filesystem::path& base,
                  const std::filesystem::path& fallback) {
  ChildEnd end;
  end.pid = StartChild(mode, base, fallback);
  if (end.pid == 0) return end;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(end.pid, &end.status, WNOHANG) == end.pid) {
      end.finished = true;
      return end;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(end.pid, SIGKILL);
  waitpid(end.pid, &end.status, 0);
  return end;
}

void ExpectHeadingsInOrder(const std::string& report) {
  std::size_t at = 0;
  for (const char* heading : {"\r\nRAX=0x", "\r\nRBX=0x", "\r\nProcess Uptime: ", "\r\nStack:\r\n",
                              "\r\nModuleList:\r\n", "\r\nThreadList:\r\n"}) {
    const std::size_t found = report.find(heading, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << heading << "\n" << report;
    at = found;
  }
}

struct FaultCase {
  const char* mode;
  int signal;
  const char* first_line;     // a pattern
  const char* second_line;    // exact, or nullptr when there is none
  const char* function;       // "module:function", must appear in the stack section
  bool walks_to_main = true;  // a recursion's walk ends where a frame repeats the one before
};

class CrashHandlerFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CrashHandlerFault, WritesBothFilesAndPassesTheFaultOn) {
  const FaultCase& fault = GetParam();
  testing::TempFolder folder;
  const ChildEnd end = RunChild(fault.mode, folder / "crash_child", folder / "fallback");
  ASSERT_TRUE(end.finished);
  // No report host: the fault goes on to the system, which ends the child by its signal.
  ASSERT_TRUE(WIFSIGNALED(end.status)) << "status " << end.status;
  EXPECT_EQ(WTERMSIG(end.status), fault.signal);

  const std::string report = testing::TempFolder::ReadFile(folder / "crash_child_Debug.txt");
  ASSERT_FALSE(report.empty());
  ASSERT_TRUE(std::filesystem::exists(folder / "crash_child_Debug.dmp"));
  EXPECT_FALSE(std::filesystem::exists(folder / "fallback_Debug.txt"));

  const std::size_t first_end = report.find("\r\n");
  ASSERT_NE(first_end, std::string::npos);
  const std::string first_line = report.substr(0, first_end);
  EXPECT_TRUE(std::regex_match(first_line, std::regex(fault.first_line))) << first_line;
  if (fault.second_line) {
    EXPECT_EQ(report.substr(first_end + 2, report.find("\r\n", first_end + 2) - first_end - 2),
              fault.second_line);
  }
  ExpectHeadingsInOrder(report);

  const std::size_t stack = report.find("\r\nStack:\r\n");
  const std::string stack_lines = report.substr(stack, report.find("\r\nModuleList:") - stack);
  EXPECT_NE(stack_lines.find(fault.function), std::string::npos) << stack_lines;
  // The walk goes on past the faulting function to its callers, with source lines.
  if (fault.walks_to_main) {
    EXPECT_NE(stack_lines.find("main"), std::string::npos) << stack_lines;
  }
  EXPECT_NE(stack_lines.find(" - Line "), std::string::npos) << stack_lines;
  EXPECT_NE(report.find("/crash_child\r\n"), std::string::npos) << "own module missing from the module list";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CrashHandlerFault,
    ::testing::Values(
        FaultCase{
            "null-write", SIGSEGV, R"(Access Violation \[0xC0000005\] at 0x[0-9A-F]{8,} in Thread \d+\.)",
            "Write to location 0x00000000.", "crash_child:(anonymous namespace)::WriteThroughNullPointer()"},
        FaultCase{
            "null-read", SIGSEGV, R"(Access Violation \[0xC0000005\] at 0x[0-9A-F]{8,} in Thread \d+\.)",
            "Read from location 0x00000000.", "crash_child:(anonymous namespace)::ReadThroughNullPointer()"},
        FaultCase{"divide", SIGFPE,
                  R"(Integer Divide by Zero \[0xC0000094\] at 0x[0-9A-F]{8,} in Thread \d+\.)", nullptr,
                  "crash_child:(anonymous namespace)::DivideByZero()"},
        FaultCase{"abort", SIGABRT, R"(Exception \[0xE0000006\] at 0x[0-9A-F]{8,} in Thread \d+\.)", nullptr,
                  "libc.so.6:abort"},
        FaultCase{"recursion", SIGSEGV, R"(Stack Overflow \[0xC00000FD\] at 0x[0-9A-F]{8,} in Thread \d+\.)",
                  nullptr, "crash_child:(anonymous namespace)::RecurseWithoutEnd(int)", false},
        // The same on a thread the program started: it has a signal stack of its own.
        FaultCase{"thread-recursion", SIGSEGV,
                  R"(Stack Overflow \[0xC00000FD\] at 0x[0-9A-F]{8,} in Thread \d+\.)", nullptr,
                  "crash_child:(anonymous namespace)::RecurseWithoutEnd(int)", false},
        FaultCase{"terminate", SIGABRT,
                  R"(Microsoft C\+\+ Exception \[0xE06D7363\] at 0x[0-9A-F]{8,} in Thread \d+\.)", nullptr,
                  "crash_child:(anonymous namespace)::ThrowUncaught()"}),
    [](const auto& info) {
      std::string name = info.param.mode;
      std::erase(name, '-');
      return name;
    });

TEST(CrashHandlerTest, DumpReadsBackWithTheFaultingThreadAndItsStack) {
  testing::TempFolder folder;
  const ChildEnd end = RunChild("thread", folder / "crash_child", folder / "fallback");
  ASSERT_TRUE(end.finished);

  CrashDump dump;
  ASSERT_EQ(CrashDumpReader::Read((folder / "crash_child_Debug.dmp").string(), dump), 1);
  ASSERT_TRUE(dump.has_fault);
  EXPECT_EQ(dump.fault.code, 0xC0000005u);
  EXPECT_EQ(dump.fault.access, MemoryAccess::kWrite);
  EXPECT_EQ(dump.fault.accessed_address, 0u);
  // The fault happened on the second thread, not on the main one.
  EXPECT_NE(dump.fault.thread_id, static_cast<std::uint32_t>(end.pid));
  ASSERT_EQ(dump.registers.size(), static_cast<std::size_t>(kRegisterCount));
  EXPECT_EQ(dump.registers[kRegRip], dump.fault.instruction_address);
  EXPECT_EQ(dump.stack_address, dump.registers[kRegRsp]);
  EXPECT_GE(dump.stack.size(), 64u);

  bool main_thread = false, faulting_thread = false;
  for (const auto& thread : dump.threads) {
    main_thread |= thread.id == static_cast<std::uint32_t>(end.pid) && thread.name == "crash_child";
    faulting_thread |= thread.id == dump.fault.thread_id && thread.stack_base > dump.registers[kRegRsp];
  }
  EXPECT_TRUE(main_thread);
  EXPECT_TRUE(faulting_thread);
  bool own_module = false;
  for (const auto& module : dump.modules) {
    if (module.path == ChildProgram().string()) {
      own_module = true;
      EXPECT_EQ(module.build_id.size(), 20u);  // the linker's SHA-1 build id
      EXPECT_LE(module.base, dump.fault.instruction_address);
      EXPECT_GT(module.base + module.size, dump.fault.instruction_address);
    }
  }
  EXPECT_TRUE(own_module);

  const std::string report = testing::TempFolder::ReadFile(folder / "crash_child_Debug.txt");
  EXPECT_NE(report.find(" in Thread " + std::to_string(dump.fault.thread_id) + ".\r\n"), std::string::npos);
  EXPECT_NE(report.find("ThreadThatWrites"), std::string::npos) << report;
}

TEST(CrashHandlerTest, FilesGoToTheSecondPlaceWhenTheFirstCannotBeWritten) {
  testing::TempFolder folder;
  const ChildEnd end = RunChild("null-write", folder / "missing" / "crash_child", folder / "fallback");
  ASSERT_TRUE(end.finished);
  EXPECT_TRUE(std::filesystem::exists(folder / "fallback_Debug.dmp"));
  const std::string report = testing::TempFolder::ReadFile(folder / "fallback_Debug.txt");
  EXPECT_EQ(report.rfind("Access Violation [0xC0000005]", 0), 0u);
  EXPECT_NE(report.find("WriteThroughNullPointer"), std::string::npos);
}

TEST(CrashHandlerTest, EarlierFilesAreReplacedByNewOnesForTheUserAlone) {
  testing::TempFolder folder;
  // A dump left readable to everyone, and a link planted where the text report goes.
  const auto old_dump = folder.WriteFile("crash_child_Debug.dmp", std::string(1 << 20, 'x'));
  ASSERT_EQ(chmod(old_dump.c_str(), 0666), 0);
  const auto elsewhere = folder.WriteFile("elsewhere.txt", "keep me");
  std::filesystem::create_symlink(elsewhere, folder / "crash_child_Debug.txt");

  const ChildEnd end = RunChild("null-write", folder / "crash_child", folder / "fallback");
  ASSERT_TRUE(end.finished);
  for (const char* name : {"crash_child_Debug.dmp", "crash_child_Debug.txt"}) {
    SCOPED_TRACE(name);
    struct stat status {};
    ASSERT_EQ(lstat((folder / name).c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0600u);
  }
  CrashDump dump;
  EXPECT_EQ(CrashDumpReader::Read((folder / "crash_child_Debug.dmp").string(), dump), 1);
  EXPECT_LT(std::filesystem::file_size(folder / "crash_child_Debug.dmp"), 1u << 20);
  EXPECT_EQ(testing::TempFolder::ReadFile(elsewhere), "keep me");
}

// The child's second thread sends a datagram every millisecond while its main thread faults;
// the report process then takes two seconds, as a user reading the dialog would.
TEST(CrashHandlerTest, APollingThreadSendsNothingMoreOnceTheProgramHasFaulted) {
  const int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_GE(receiver, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const auto drain = [&] {
    int count = 0;
    std::uint32_t sequence = 0;
    while (recv(receiver, &sequence, sizeof sequence, 0) > 0) ++count;
    return count;
  };

  testing::TempFolder folder;
  const pid_t child = StartChild("poll:" + std::to_string(ntohs(address.sin_port)), folder / "crash_child",
                                 folder / "fallback");
  ASSERT_GT(child, 0);
  const auto marker = folder / "crash_child_Debug.txt.reporting";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int before = 0;
  while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline) {
    before += drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(std::filesystem::exists(marker));
  // Whatever was sent before the fault is in the socket by now: sending on loopback queues
  // the datagram before the call returns.
  before += drain();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const int after = drain();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(receiver);
  EXPECT_GT(before, 10) << "the child's thread never polled";
  EXPECT_EQ(after, 0) << "datagrams sent while the dialog was up";
  // The dialog was shown: the fault counts as dealt with.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(CrashHandlerTest, AFaultWhileReportingEndsTheProcessInsteadOfLooping) {
  testing::TempFolder folder;
  const ChildEnd end = RunChild("second-fault", folder / "crash_child", folder / "fallback");
  ASSERT_TRUE(end.finished) << "the child was still running after a minute";
  ASSERT_TRUE(WIFSIGNALED(end.status));
  EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
}

}  // namespace
}  // namespace quillmar
