// Runs the built program under `unshare -n` and strace, in its own process group.
#include "tests/app/isolated_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <thread>

#include "tests/common/loopback_devices.h"

namespace quillmar::testing {

namespace {

// Inside the new namespace: bring loopback up (a new namespace starts with it down), note
// the interfaces, then trace the program.
constexpr const char* kInnerScript =
    "ip link set lo up || exit 97\n"
    "tail -n +3 /proc/net/dev | cut -d: -f1 | tr -d ' ' > \"$QUILLMAR_RUN_FOLDER/interfaces\"\n"
    "exec strace -f -qq -s 0 -e signal=none -o \"$QUILLMAR_RUN_FOLDER/trace\" "
    "-e trace=connect,sendto,sendmsg,sendmmsg,accept,accept4 -- \"$@\"\n";

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

}  // namespace

bool IsolatedProgram::CanIsolate() {
  return ::geteuid() == 0 && std::system("unshare -n true 2>/dev/null") == 0;
}

IsolatedProgram::IsolatedProgram() = default;

IsolatedProgram::~IsolatedProgram() {
  Stop();
}

bool IsolatedProgram::Start(const std::vector<std::string>& arguments, bool display) {
  const std::string program = Narrow(LibraryFolder()) + "quillmar";
  const std::string run_folder = folder_.path().string();
  std::filesystem::create_directories(folder_ / "home/config");
  std::vector<std::string> argv = {"unshare", "-n", "sh", "-c", kInnerScript, "sh", program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  // Everything the child needs is made before the fork: it only redirects and runs.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (name == "HOME" || name == "XDG_CONFIG_HOME" || name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
        name == "QT_QPA_PLATFORM" || name == "DBUS_SESSION_BUS_ADDRESS" || name == "ASAN_OPTIONS") {
      continue;
    }
    environment.push_back(text);
  }
  // LeakSanitizer stops the world through ptrace, which strace already holds: in a sanitizer
  // build it would fail at exit and turn the program's own exit code into 1. Leak checking is
  // off for the traced program only; the tests' own processes keep it.
  const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
  environment.push_back(std::string("ASAN_OPTIONS=") +
                        (sanitizer_options != nullptr && *sanitizer_options != '\0'
                             ? std::string(sanitizer_options) + ":"
                             : std::string()) +
                        "detect_leaks=0");
  const std::string home = run_folder + "/home";
  environment.push_back("QUILLMAR_RUN_FOLDER=" + run_folder);
  environment.push_back("HOME=" + home);
  environment.push_back("XDG_CONFIG_HOME=" + home + "/config");
  if (display) environment.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> raw_arguments, raw_environment;
  for (std::string& argument : argv) raw_arguments.push_back(argument.data());
  raw_arguments.push_back(nullptr);
  for (std::string& entry : environment) raw_environment.push_back(entry.data());
  raw_environment.push_back(nullptr);
  const std::string unshare =
      std::filesystem::exists("/usr/bin/unshare") ? "/usr/bin/unshare" : "/bin/unshare";
  const int output = ::open((run_folder + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int errors = ::open((run_folder + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0 || errors < 0) return false;

  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // Its own group, so that stopping it reaches strace and the program alike.
    ::setpgid(0, 0);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(errors, STDERR_FILENO);
    ::execve(unshare.c_str(), raw_arguments.data(), raw_environment.data());
    ::_exit(127);
  }
  ::close(output);
  ::close(errors);
  ::setpgid(child, child);
  group_ = child;
  return true;
}

bool IsolatedProgram::WaitForTrace(const std::function<bool(const std::string&)>& condition,
                                   std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition(Trace())) return true;
    int status = 0;
    if (group_ > 0 && ::waitpid(group_, &status, WNOHANG) == group_) {
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      group_ = -1;
      return condition(Trace());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

int IsolatedProgram::WaitForExit(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (group_ > 0 && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(group_, &status, WNOHANG) == group_) {
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      group_ = -1;
      return exit_status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (group_ > 0) {
    Stop();
    return -1;
  }
  return exit_status_;
}

void IsolatedProgram::Stop() {
  if (group_ <= 0) return;
  ::kill(-group_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(group_, nullptr, WNOHANG) == group_) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (i == 60) ::kill(-group_, SIGKILL);
  }
  // What is left of the group (the traced program after strace went) goes too.
  ::kill(-group_, SIGKILL);
  ::waitpid(group_, nullptr, 0);
  group_ = -1;
}

std::string IsolatedProgram::Trace() const {
  return TempFolder::ReadFile(folder_ / "trace");
}
std::string IsolatedProgram::Output() const {
  return TempFolder::ReadFile(folder_ / "stdout");
}
std::string IsolatedProgram::Errors() const {
  return TempFolder::ReadFile(folder_ / "stderr");
}
std::string IsolatedProgram::Interfaces() const {
  return TempFolder::ReadFile(folder_ / "interfaces");
}

std::vector<std::string> DestinationsIn(const std::string& trace) {
  static const std::regex kCall(R"((^|\s)(connect|sendto|sendmsg|sendmmsg)\()");
  static const std::regex kAddress(R"re(inet_addr\("([^"]+)"\)|inet_pton\(AF_INET6, "([^"]+)")re");
  std::vector<std::string> destinations;
  std::size_t start = 0;
  while (start < trace.size()) {
    std::size_t end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    // Ancillary data (the source address chosen for a reply) names no destination.
    const std::string line = trace.substr(start, std::min(end, trace.find("msg_control=", start)) - start);
    start = end + 1;
    if (!std::regex_search(line, kCall)) continue;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), kAddress); it != std::sregex_iterator();
         ++it) {
      destinations.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    }
  }
  return destinations;
}

bool AcceptedConnection(const std::string& trace) {
  static const std::regex kAccepted(R"((^|\s)accept4?\(.*AF_INET.*\) = [0-9]+)");
  return std::regex_search(trace, kAccepted);
}

}  // namespace quillmar::testing
