// The process-wide crash reporter: catches fatal signals, writes the report files and starts
// the report process.
#include "crash/crash_handler.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <new>
#include <sstream>

#include "crash/crash_dump_writer.h"
#include "crash/crash_report_request.h"
#include "crash/crash_system_text.h"
#include "crash/crash_text_report.h"
#include "crash/fault_names.h"
#include "crash/process_module_list.h"
#include "crash/process_thread_list.h"
#include "text/text_encoding.h"

extern char** environ;

// The registers of the fault context and the report's register lines are those of x86-64.
#if !defined(__x86_64__)
#error "The crash handler reads x86-64 registers from the signal context."
#endif

namespace quillmar {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Enough for the handler's own frames even when the fault was a stack overflow.
constexpr std::size_t kAlternateStackSize = 256 * 1024;
// How long the faulting thread waits for the others to stop before it writes the report.
constexpr long kStopWaitMilliseconds = 500;
// The faulting thread's stack is saved from its stack pointer upwards, at most this much.
constexpr std::uint64_t kStackBytesLimit = 256 * 1024;

// Everything the handler needs is prepared here ahead of time, in memory that is never freed
// or moved. Strings are only replaced by Install and Configure, not while a report is made.
struct CrashState {
  std::atomic<bool> installed{false};
  std::atomic<bool> reporting{false};  // the guard flag: set by the first fault
  std::atomic<bool> terminating{false};
  // The signal that stops every other thread at a fault, and how many have stopped.
  int stop_signal = 0;
  std::atomic<int> stopped_threads{0};
  std::terminate_handler previous_terminate = nullptr;
  void (*while_reporting)() = nullptr;

  std::string executable_path;
  std::string executable_date, executable_time;
  std::string system_text;
  std::string dump_paths[2];
  std::string text_paths[2];
  std::string report_program;
  std::uint64_t start_ticks = 0;  // process start in clock ticks since boot
  long ticks_per_second = 100;
  std::uint32_t process_id = 0;

  // The report command; the two file arguments are set at the fault.
  std::string report_host, report_path, product, extra, icon;
  const char* report_arguments[CrashReportRequest::kArgumentCount + 1] = {};

  ProcessModuleList modules;
  ProcessThreadList threads;
};

CrashState& State() {
  static CrashState* state = new CrashState;  // never destroyed: a fault may come during exit
  return *state;
}

// A signal stack of its own for one thread, with an inaccessible page below it: a handler that
// ran out of it faults again at once (and the process ends) instead of writing over whatever
// mapping lies beneath.
class AlternateStack {
 public:
  AlternateStack() {
    const long page = ::sysconf(_SC_PAGESIZE);
    size_ = kAlternateStackSize + static_cast<std::size_t>(page);
    void* memory = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    ::mprotect(memory, static_cast<std::size_t>(page), PROT_NONE);
    stack_t alternate{};
    alternate.ss_sp = static_cast<char*>(memory) + page;
    alternate.ss_size = kAlternateStackSize;
    if (::sigaltstack(&alternate, nullptr) != 0) {
      ::munmap(memory, size_);
      return;
    }
    memory_ = memory;
  }
  ~AlternateStack() {
    if (memory_ == nullptr) return;
    // Switched off before it goes away, so that a late signal cannot land in freed memory.
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(memory_, size_);
  }
  AlternateStack(const AlternateStack&) = delete;
  AlternateStack& operator=(const AlternateStack&) = delete;

 private:
  void* memory_ = nullptr;
  std::size_t size_ = 0;
};

struct ThreadStart {
  void* (*routine)(void*);
  void* argument;
};

// Every thread of the process begins here (see pthread_create below). The stack object is a
// local of this frame, so it also goes when the thread ends by pthread_exit or cancellation,
// which unwind through here.
void* StartWithAlternateStack(void* start_argument) {
  const ThreadStart start = *static_cast<ThreadStart*>(start_argument);
  delete static_cast<ThreadStart*>(start_argument);
  AlternateStack stack;
  return start.routine(start.argument);
}

std::string ExecutablePath() {
  char buffer[4096];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

// "/opt/q/quillmar.bin" gives "/opt/q/quillmar".
std::string WithoutExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) return path.substr(0, dot);
  return path;
}

std::string TemporaryBase(const std::string& executable) {
  const char* folder = std::getenv("TMPDIR");
  std::string base = folder && *folder ? folder : "/tmp";
  if (base.back() != '/') base += '/';
  const std::string name = WithoutExtension(executable.substr(executable.rfind('/') + 1));
  return base + (name.empty() ? std::string("quillmar") : name);
}

// Field 22 of /proc/self/stat, after the command name in parentheses (which may hold blanks).
std::uint64_t ProcessStartTicks() {
  std::ifstream file("/proc/self/stat");
  std::string line;
  std::getline(file, line);
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  for (int index = 3; index <= 22 && fields >> field; ++index) {
    if (index == 22) return std::strtoull(field.c_str(), nullptr, 10);
  }
  return 0;
}

void ModifiedDateTime(const std::string& path, std::string& date, std::string& time) {
  struct stat status {};
  std::tm local{};
  if (::stat(path.c_str(), &status) != 0 || !::localtime_r(&status.st_mtime, &local)) return;
  char text[32];
  std::snprintf(text, sizeof(text), "%2u.%02u.%04u", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  date = text;
  std::snprintf(text, sizeof(text), "%2u:%02u:%02u", local.tm_hour, local.tm_min, local.tm_sec);
  time = text;
}

std::uint64_t UptimeSeconds(const CrashState& state) {
  timespec now{};
  if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0 || state.ticks_per_second <= 0) return 0;
  const std::uint64_t started = state.start_ticks / static_cast<std::uint64_t>(state.ticks_per_second);
  const auto seconds = static_cast<std::uint64_t>(now.tv_sec);
  return seconds > started ? seconds - started : 0;
}

void ReadRegisters(const ucontext_t& context, std::uint64_t (&r)[kRegisterCount]) {
  const greg_t* g = context.uc_mcontext.gregs;
  auto value = [&](int index) { return static_cast<std::uint64_t>(g[index]); };
  r[kRegRax] = value(REG_RAX), r[kRegRbx] = value(REG_RBX), r[kRegRcx] = value(REG_RCX);
  r[kRegRdx] = value(REG_RDX), r[kRegRsi] = value(REG_RSI), r[kRegRdi] = value(REG_RDI);
  r[kRegRbp] = value(REG_RBP), r[kRegRsp] = value(REG_RSP);
  r[kRegR8] = value(REG_R8), r[kRegR9] = value(REG_R9), r[kRegR10] = value(REG_R10),
  r[kRegR11] = value(REG_R11);
  r[kRegR12] = value(REG_R12), r[kRegR13] = value(REG_R13), r[kRegR14] = value(REG_R14);
  r[kRegR15] = value(REG_R15), r[kRegRip] = value(REG_RIP), r[kRegFlags] = value(REG_EFL);
  // CS, GS, FS and (on newer kernels) SS share one slot of 16 bits each.
  const std::uint64_t segments = value(REG_CSGSFS);
  r[kRegCs] = segments & 0xFFFF;
  r[kRegGs] = segments >> 16 & 0xFFFF;
  r[kRegFs] = segments >> 32 & 0xFFFF;
  r[kRegSs] = segments >> 48 & 0xFFFF;
  // The data segments are the same in every user-mode context of the process.
  unsigned short ds = 0, es = 0, ss = 0;
  asm volatile("mov %%ds, %0" : "=r"(ds));
  asm volatile("mov %%es, %0" : "=r"(es));
  asm volatile("mov %%ss, %0" : "=r"(ss));
  r[kRegDs] = ds;
  r[kRegEs] = es;
  if (r[kRegSs] == 0) r[kRegSs] = ss;
}

MemoryAccess AccessOf(int signal, const ucontext_t& context) {
  constexpr greg_t kPageFault = 14;
  constexpr greg_t kWriteBit = 0x2;
  if (signal != SIGSEGV || context.uc_mcontext.gregs[REG_TRAPNO] != kPageFault) return MemoryAccess::kUnknown;
  return (context.uc_mcontext.gregs[REG_ERR] & kWriteBit) ? MemoryAccess::kWrite : MemoryAccess::kRead;
}

// The first place that can be created; -1 when neither can. The files hold part of the
// process's memory, so they are the user's alone: a file left from an earlier fault (perhaps
// made readable to others since, or a link planted where the report goes) is removed and a
// new one made with mode 0600, never written through with the old file's permissions.
int CreateReportFile(const std::string (&paths)[2], int& chosen) {
  for (int i = 0; i < 2; ++i) {
    if (paths[i].empty()) continue;
    ::unlink(paths[i].c_str());
    int fd;
    do {
      fd = ::open(paths[i].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      chosen = i;
      return fd;
    }
  }
  chosen = -1;
  return -1;
}

void WriteDump(int fd, const CrashFacts& facts, const std::uint64_t (&registers)[kRegisterCount]) {
  CrashDumpWriter dump(fd);
  dump.Header();
  dump.Fault(facts.fault);
  dump.Registers(registers);
  for (std::size_t i = 0; i < facts.modules->size(); ++i) {
    const auto& module = (*facts.modules)[i];
    dump.Module(module.base, module.end - module.base, module.load_bias, module.build_id,
                module.build_id_size, module.path);
  }
  for (std::size_t i = 0; i < facts.threads->size(); ++i) {
    const auto& thread = (*facts.threads)[i];
    std::uint64_t base = 0, end = 0;
    CrashTextReport::ThreadStack(facts, thread.id, base, end);
    dump.Thread(thread.id, base, end, 0, thread.name);
  }
  // From the stack pointer upwards; after an overflow the pointer lies below the stack, and
  // what is saved starts where the stack does.
  std::uint64_t start = registers[kRegRsp];
  if (start < facts.stack_low) start = facts.stack_low;
  if (facts.stack_high > start) {
    std::uint64_t size = facts.stack_high - start;
    if (size > kStackBytesLimit) size = kStackBytesLimit;
    dump.Stack(start, static_cast<std::size_t>(size));
  }
  dump.Flush();
}

// The report process's first steps, on a stack of its own while it still shares our memory.
int StartReportProgram(void* argument) {
  const auto& state = *static_cast<const CrashState*>(argument);
  // The handler blocks the fatal signals; the new program must not inherit that.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(state.report_program.c_str(), const_cast<char* const*>(state.report_arguments), environ);
  ::_exit(127);
}

// Starts the report process and waits for it; its exit code says whether a dialog was shown.
// clone with a shared address space and the parent paused until exec, as posix_spawn does:
// fork would run the atfork handlers of a process in an unknown state and copy all its memory.
bool RunReportProcess(CrashState& state, const char* dump_path, const char* text_path) {
  if (state.report_program.empty()) return false;
  state.report_arguments[2] = dump_path;
  state.report_arguments[3] = text_path;
  alignas(16) static char child_stack[64 * 1024];
  const pid_t child = ::clone(StartReportProgram, child_stack + sizeof(child_stack),
                              CLONE_VM | CLONE_VFORK | SIGCHLD, &state);
  if (child < 0) return false;
  // Without a report host nobody is asked, so a report process that hangs must not keep the
  // dead program from ending; with one, the user may take as long as they like.
  const bool asks_user = !state.report_host.empty();
  constexpr long kPollNanoseconds = 10'000'000;
  constexpr long kPollsWithoutUser = 60 * 100;  // one minute
  int status = 0;
  for (long polls = 0;; ++polls) {
    const pid_t waited = ::waitpid(child, &status, asks_user ? 0 : WNOHANG);
    if (waited == child) break;
    if (waited < 0 && errno != EINTR) return false;
    if (!asks_user && waited == 0) {
      if (polls >= kPollsWithoutUser) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return false;
      }
      const timespec pause{0, kPollNanoseconds};
      ::nanosleep(&pause, nullptr);
    }
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == CrashReportRequest::kExitDialogShown;
}

// Hands the fault to the system's default action, so that the exit status and any core dump
// name the real signal. A fault raised by the hardware happens again when the handler returns;
// a signal that was sent (abort, kill) is sent again and arrives once the handler is left.
void PassOn(int signal, const siginfo_t* info) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  if (!info || info->si_code <= 0) ::raise(signal);
}

// A thread told to stop comes here and never leaves: with every signal blocked it sleeps
// until the process ends.
void OnStopSignal(int) {
  State().stopped_threads.fetch_add(1);
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
  for (;;) ::pause();
}

// The program has faulted: nothing it still does can be trusted, and a polling worker would
// go on writing to a device while the report is made and the user reads the dialog. Every
// other thread is stopped before anything else happens and stays stopped until the process
// ends. A thread that started while the list was read is caught by the next round. Threads
// that block every signal (none of ours) cannot be stopped; the wait for them is bounded.
void StopOtherThreads(CrashState& state, std::uint32_t self) {
  if (state.stop_signal == 0) return;
  static std::uint32_t told[ProcessThreadList::kCapacity];
  std::size_t told_count = 0;
  const pid_t process = ::getpid();
  for (int round = 0; round < 4; ++round) {
    if (!state.threads.Collect()) return;
    bool found_new = false;
    for (std::size_t i = 0; i < state.threads.size(); ++i) {
      const std::uint32_t id = state.threads[i].id;
      if (id == self) continue;
      bool known = false;
      for (std::size_t k = 0; k < told_count && !known; ++k) known = told[k] == id;
      if (known || told_count == ProcessThreadList::kCapacity) continue;
      if (::syscall(SYS_tgkill, process, static_cast<pid_t>(id), state.stop_signal) == 0) {
        told[told_count++] = id;
        found_new = true;
      }
    }
    if (!found_new) break;
  }
  const timespec pause{0, 1'000'000};
  for (long waited = 0; waited < kStopWaitMilliseconds; ++waited) {
    if (state.stopped_threads.load() >= static_cast<int>(told_count)) return;
    ::nanosleep(&pause, nullptr);
  }
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
  CrashState& state = State();
  if (state.reporting.exchange(true)) {
    PassOn(signal, info);
    return;
  }
  StopOtherThreads(state, static_cast<std::uint32_t>(::syscall(SYS_gettid)));
  if (state.while_reporting) state.while_reporting();
  const auto& user_context = *static_cast<const ucontext_t*>(context);

  static std::uint64_t registers[kRegisterCount];
  ReadRegisters(user_context, registers);
  CrashFacts facts;
  facts.fault.signal = static_cast<std::uint32_t>(signal);
  facts.fault.signal_code = info ? info->si_code : 0;
  facts.fault.code = FaultCodeOf(signal, facts.fault.signal_code, state.terminating.load());
  facts.fault.thread_id = static_cast<std::uint32_t>(::syscall(SYS_gettid));
  facts.fault.instruction_address = registers[kRegRip];
  facts.fault.accessed_address = info ? reinterpret_cast<std::uint64_t>(info->si_addr) : 0;
  facts.fault.access = AccessOf(signal, user_context);
  facts.fault.uptime_seconds = UptimeSeconds(state);
  facts.registers = registers;
  facts.system_text = state.system_text.c_str();
  facts.executable_path = state.executable_path.c_str();
  facts.executable_date = state.executable_date.c_str();
  facts.executable_time = state.executable_time.c_str();
  facts.process_id = state.process_id;
  state.modules.Collect(registers[kRegRsp]);
  state.threads.Collect();
  facts.modules = &state.modules;
  facts.threads = &state.threads;
  facts.stack_low = state.modules.stack_low();
  facts.stack_high = state.modules.stack_high();
  facts.main_stack_low = state.modules.main_stack_low();
  facts.main_stack_high = state.modules.main_stack_high();
  // An access just below the stack, next to the stack pointer: the stack ran out. (The pointer
  // itself may still be inside the stack when the faulting instruction was the one to move it.)
  constexpr std::uint64_t kNearStack = 64 * 1024;
  const std::uint64_t accessed = facts.fault.accessed_address;
  const std::uint64_t stack_pointer = registers[kRegRsp];
  const std::uint64_t distance =
      accessed > stack_pointer ? accessed - stack_pointer : stack_pointer - accessed;
  if (facts.fault.code == kFaultAccessViolation && accessed < facts.stack_low &&
      facts.stack_low - accessed <= kNearStack && distance <= kNearStack) {
    facts.fault.code = kFaultStackOverflow;
  }

  int dump_choice = -1, text_choice = -1;
  const int dump_fd = CreateReportFile(state.dump_paths, dump_choice);
  if (dump_fd >= 0) {
    WriteDump(dump_fd, facts, registers);
    ::close(dump_fd);
  }
  const int text_fd = CreateReportFile(state.text_paths, text_choice);
  if (text_fd >= 0) {
    CrashTextReport::Write(text_fd, facts);
    ::close(text_fd);
  }

  const char* dump_path = dump_choice >= 0 ? state.dump_paths[dump_choice].c_str() : "";
  const char* text_path = text_choice >= 0 ? state.text_paths[text_choice].c_str() : "";
  if (RunReportProcess(state, dump_path, text_path)) ::_exit(EXIT_FAILURE);
  PassOn(signal, info);
}

// std::terminate ends in abort(); the flag lets the report call it by its cause. The handler
// that was there before (the library's, which names the uncaught exception) still runs.
void OnTerminate() {
  CrashState& state = State();
  state.terminating = true;
  if (state.previous_terminate) state.previous_terminate();
  std::abort();
}

}  // namespace

int CrashHandler::Install(const Options& options) {
  CrashState& state = State();
  state.executable_path = ExecutablePath();
  const std::string base =
      options.base_path.empty() ? WithoutExtension(state.executable_path) : options.base_path;
  const std::string fallback =
      options.fallback_base_path.empty() ? TemporaryBase(state.executable_path) : options.fallback_base_path;
  state.dump_paths[0] = base.empty() ? std::string() : base + "_Debug.dmp";
  state.text_paths[0] = base.empty() ? std::string() : base + "_Debug.txt";
  state.dump_paths[1] = fallback + "_Debug.dmp";
  state.text_paths[1] = fallback + "_Debug.txt";
  state.report_program = options.report_program.empty() ? state.executable_path : options.report_program;
  state.while_reporting = options.while_reporting;
  ModifiedDateTime(state.executable_path, state.executable_date, state.executable_time);
  state.system_text = CrashSystemText::Build();
  state.start_ticks = ProcessStartTicks();
  state.ticks_per_second = ::sysconf(_SC_CLK_TCK);
  state.process_id = static_cast<std::uint32_t>(::getpid());
  PrepareReportCommand();

  if (state.installed.exchange(true)) return 1;

  // The installing thread's own signal stack; every thread started later gets one as it
  // starts (pthread_create below). It is kept for the life of the process.
  static AlternateStack* installing_thread_stack = new AlternateStack;
  (void)installing_thread_stack;

  // The signal that stops the other threads at a fault; one of the real-time signals that
  // neither the C library nor Qt uses.
  state.stop_signal = SIGRTMAX - 6;
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  stop.sa_flags = SA_ONSTACK;
  sigfillset(&stop.sa_mask);
  if (::sigaction(state.stop_signal, &stop, nullptr) != 0) state.stop_signal = 0;

  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // While one fault is being reported, another fatal signal on the same thread ends the
  // process at once instead of re-entering the handler.
  for (int signal : kFatalSignals) sigaddset(&action.sa_mask, signal);
  int ok = 1;
  for (int signal : kFatalSignals) {
    if (::sigaction(signal, &action, nullptr) != 0) ok = 0;
  }
  state.previous_terminate = std::set_terminate(OnTerminate);
  return ok;
}

void CrashHandler::Configure(int icon, std::u16string_view report_host, std::u16string_view report_path,
                             std::u16string_view product, std::u16string_view extra) {
  CrashState& state = State();
  state.report_host = EncodeUtf8(report_host);
  state.report_path = EncodeUtf8(report_path);
  state.product = EncodeUtf8(product);
  state.extra = EncodeUtf8(extra);
  state.icon = std::to_string(icon);
  PrepareReportCommand();
}

void CrashHandler::PrepareReportCommand() {
  CrashState& state = State();
  const char** arguments = state.report_arguments;
  arguments[0] = state.report_program.c_str();
  arguments[1] = CrashReportRequest::kSwitch.data();
  arguments[2] = "";
  arguments[3] = "";
  arguments[4] = state.report_host.c_str();
  arguments[5] = state.report_path.c_str();
  arguments[6] = state.product.c_str();
  arguments[7] = state.extra.c_str();
  arguments[8] = state.icon.empty() ? "0" : state.icon.c_str();
  arguments[9] = nullptr;
}

}  // namespace quillmar

// Every thread the process starts (the thread kit's, the update check's, Qt's and libcurl's own)
// is created through this one hook, which gives it a signal stack of its own before its code
// runs: without one, a stack overflow on that thread would find no stack to run the fault
// handler on and the process would die without a report. The program's own definition comes
// before the C library's for every library it loads; the real call is the next one in line.
// Sanitizer runtimes put their own hook here and set up signal stacks themselves, so those
// builds leave it to them.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUILLMAR_SANITIZER_RUNTIME 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLMAR_SANITIZER_RUNTIME 1
#endif

#if !defined(QUILLMAR_SANITIZER_RUNTIME)
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) noexcept {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  if (real == nullptr) return EAGAIN;
  auto* start = new (std::nothrow) quillmar::ThreadStart{routine, argument};
  if (start == nullptr) return real(thread, attributes, routine, argument);
  const int result = real(thread, attributes, quillmar::StartWithAlternateStack, start);
  if (result != 0) delete start;
  return result;
}
#endif
