// A program that installs the crash reporter and then faults on purpose, in the way its first
// argument names; started by the crash reporter tests in a child process.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "crash/crash_handler.h"
#include "crash/crash_report_request.h"
#include "crash/crash_stack_section.h"

namespace {

// volatile and noinline keep each fault where the tests expect to find it in the stack; in a
// sanitizer build the checks would stop the program before the fault it is here to make.
#define QUILLMAR_FAULTS_ON_PURPOSE [[gnu::noinline, gnu::no_sanitize("undefined")]]
volatile int* volatile null_pointer = nullptr;
volatile int zero = 0;

QUILLMAR_FAULTS_ON_PURPOSE void WriteThroughNullPointer() {
  *null_pointer = 42;
}
QUILLMAR_FAULTS_ON_PURPOSE int ReadThroughNullPointer() {
  return *null_pointer;
}
QUILLMAR_FAULTS_ON_PURPOSE int DivideByZero() {
  return 7 / zero;
}
[[gnu::noinline]] void ThrowUncaught() {
  throw std::runtime_error("nobody catches this");
}
QUILLMAR_FAULTS_ON_PURPOSE void FaultWhileReporting() {
  *null_pointer = 1;
}

#pragma GCC diagnostic ignored "-Winfinite-recursion"
QUILLMAR_FAULTS_ON_PURPOSE int RecurseWithoutEnd(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return RecurseWithoutEnd(depth + 1) + frame[0];
}

void* ThreadThatWrites(void*) {
  WriteThroughNullPointer();
  return nullptr;
}

// Stands for the program's polling worker: one datagram to the test's loopback port every
// millisecond, for as long as the thread runs.
[[noreturn]] void PollWithoutEnd(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (std::uint32_t sequence = 0;; ++sequence) {
    ::sendto(fd, &sequence, sizeof sequence, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

[[gnu::noinline]] int RunMode(const std::string& mode) {
  if (mode == "null-write" || mode == "second-fault") WriteThroughNullPointer();
  if (mode == "null-read") return ReadThroughNullPointer();
  if (mode == "divide") return DivideByZero();
  if (mode == "abort") std::abort();
  if (mode == "recursion") return RecurseWithoutEnd(0);
  if (mode == "terminate") ThrowUncaught();
  if (mode == "thread") {
    pthread_t thread;
    pthread_create(&thread, nullptr, ThreadThatWrites, nullptr);
    pthread_join(thread, nullptr);
  }
  // Through std::thread, which the C++ library starts: its threads get a signal stack too.
  if (mode == "thread-recursion") {
    std::thread([] { RecurseWithoutEnd(0); }).join();
  }
  if (mode.rfind("poll:", 0) == 0) {
    const auto port = static_cast<std::uint16_t>(std::stoi(mode.substr(5)));
    std::thread(PollWithoutEnd, port).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    WriteThroughNullPointer();
  }
  return 3;
}

// The report host that makes the report process stand for a user reading the dialog.
constexpr const char* kUserReadingTheDialog = "user-reading-the-dialog";

}  // namespace

// crash_child <mode> <base path> <fallback base path>
// crash_child --crash-report ...   (the report process: completes the stack; shows no dialog,
//                                   or with kUserReadingTheDialog as host marks that it has
//                                   begun in "<text>.reporting" and takes two seconds)
int main(int argc, char** argv) {
  if (quillmar::CrashReportRequest::IsRequested(argc, argv)) {
    const auto request = quillmar::CrashReportRequest::Parse(argc, argv);
    if (!request) return quillmar::CrashReportRequest::kExitFailed;
    quillmar::CrashStackSection::Complete(request->dump_path, request->text_path);
    if (request->report_host != kUserReadingTheDialog) return quillmar::CrashReportRequest::kExitNoDialog;
    std::ofstream(request->text_path + ".reporting") << "begun\n";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return quillmar::CrashReportRequest::kExitDialogShown;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: crash_child <mode> <base path> <fallback base path>\n");
    return 2;
  }
  const std::string mode = argv[1];
  quillmar::CrashHandler::Options options;
  options.base_path = argv[2];
  options.fallback_base_path = argv[3];
  if (mode == "second-fault") options.while_reporting = FaultWhileReporting;
  quillmar::CrashHandler::Install(options);
  const bool asks_user = mode.rfind("poll:", 0) == 0;
  quillmar::CrashHandler::Configure(101, asks_user ? u"user-reading-the-dialog" : u"",
                                    u"/services/velmic/report.php", u"", u"");
  return RunMode(mode);
}
