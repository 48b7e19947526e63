// A program that installs the crash reporter and then faults on purpose, in the way its first
// argument names; started by the crash reporter tests in a child process.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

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
  return 3;
}

}  // namespace

// crash_child <mode> <base path> <fallback base path>
// crash_child --crash-report ...   (the report process: completes the stack, shows no dialog)
int main(int argc, char** argv) {
  if (quillmar::CrashReportRequest::IsRequested(argc, argv)) {
    const auto request = quillmar::CrashReportRequest::Parse(argc, argv);
    if (!request) return quillmar::CrashReportRequest::kExitFailed;
    quillmar::CrashStackSection::Complete(request->dump_path, request->text_path);
    return quillmar::CrashReportRequest::kExitNoDialog;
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
  quillmar::CrashHandler::Configure(101, u"", u"/services/velmic/report.php", u"", u"");
  return RunMode(mode);
}
