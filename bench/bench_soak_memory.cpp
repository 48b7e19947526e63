// Soak: a device under a poll at full speed for minutes, and the device process's resident
// memory over that time. Run by hand (under nice -n 19 on a shared machine):
//
//   bench_soak_memory [SECONDS]     each device is polled for SECONDS (default 180)
//
// Two devices, each in a process of its own: the simulator program (eip_simulator) and the
// demo device that the program runs inside itself with --demo (this program started with
// --demo-device runs exactly that class). quillmar-cli polls attributes 1 to 4 of class 0x64
// with --period 0 and one connection per cycle. After a warm-up of 30 s the resident memory
// must stay flat; the table and the summary say how it went.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/simulator/demo_device.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWarmUpSeconds = 30;
constexpr int kSampleSeconds = 10;

std::filesystem::path BinFolder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

struct Child {
  pid_t pid = 0;
  int out = -1;  // its standard output
};

Child Start(const std::vector<std::string>& arguments) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  Child child;
  if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) child.pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  child.out = pipe_fds[0];
  return child;
}

void Stop(Child& child) {
  if (child.pid > 0) {
    ::kill(child.pid, SIGTERM);
    ::waitpid(child.pid, nullptr, 0);
  }
  if (child.out >= 0) ::close(child.out);
  child = {};
}

std::string FirstLine(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

// The number after "key=" in the line; 0 when it is missing.
unsigned NumberAfter(const std::string& line, const std::string& key) {
  const std::size_t at = line.find(key + "=");
  return at == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(line.substr(at + key.size() + 1)));
}

long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Polls the device for `seconds` and prints its memory; false when something did not start.
bool Soak(const char* name, Child device, int seconds) {
  const std::string ready = FirstLine(device.out);
  const unsigned tcp = NumberAfter(ready, "tcp");
  if (device.pid <= 0 || tcp == 0) {
    std::fprintf(stderr, "%s did not start: '%s'\n", name, ready.c_str());
    Stop(device);
    return false;
  }
  Child poller = Start({(BinFolder() / "quillmar-cli").string(), "poll", "127.0.0.1:" + std::to_string(tcp),
                        "--class", "0x64", "--instance", "1", "--attribute", "1-4", "--period", "0",
                        "--keep-connection", "--format", "csv"});
  std::atomic<long long> lines{0};
  std::thread counter([&] {
    char buffer[65536];
    for (;;) {
      const ssize_t count = ::read(poller.out, buffer, sizeof buffer);
      if (count <= 0) break;
      for (ssize_t i = 0; i < count; ++i) lines += buffer[i] == '\n';
    }
  });

  std::printf("\n%s (pid %d), polled at full speed for %d s\n%8s %12s %14s\n", name,
              static_cast<int>(device.pid), seconds, "seconds", "RSS kB", "rows read/s");
  const auto started = Clock::now();
  long warm = -1, last = -1, highest = 0;
  long long lines_before = 0;
  for (int elapsed = 0; elapsed <= seconds; elapsed += kSampleSeconds) {
    std::this_thread::sleep_until(started + std::chrono::seconds(elapsed));
    const long rss = ResidentKilobytes(device.pid);
    const long long now_lines = lines.load();
    std::printf("%8d %12ld %14lld\n", elapsed, rss,
                elapsed == 0 ? 0 : (now_lines - lines_before) / kSampleSeconds);
    std::fflush(stdout);
    lines_before = now_lines;
    if (elapsed >= kWarmUpSeconds) {
      if (warm < 0) warm = rss;
      highest = std::max(highest, rss);
    }
    last = rss;
  }
  const double minutes = (seconds - kWarmUpSeconds) / 60.0;
  std::printf(
      "%s: RSS %ld kB after the warm-up, %ld kB at the end, at most %ld kB; %+.1f kB per minute; "
      "%lld rows read in all (%.0f per second)\n",
      name, warm, last, highest, minutes > 0 ? (last - warm) / minutes : 0.0, lines.load(),
      static_cast<double>(lines.load()) / seconds);
  Stop(poller);
  counter.join();
  Stop(device);
  return true;
}

// --demo-device: the program's demo device on loopback until SIGTERM.
int RunDemoDevice() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  quillmar::simulator::DemoDevice demo(0);
  const std::string error = demo.start();
  if (!error.empty()) {
    std::printf("error=%s\n", error.c_str());
    return 1;
  }
  std::printf("demo tcp=%u udp=%u\n", demo.tcpPort(), demo.discoveryPort());
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  demo.stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--demo-device") return RunDemoDevice();
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 180;
  if (seconds < kWarmUpSeconds + kSampleSeconds) {
    std::fprintf(stderr, "usage: bench_soak_memory [SECONDS]  (at least %d)\n",
                 kWarmUpSeconds + kSampleSeconds);
    return 2;
  }
  // Values as the demo device has them, so that both answer the same request.
  Child simulator =
      Start({(BinFolder() / "eip_simulator").string(), "--address", "127.0.0.1", "--tcp-port", "0",
             "--no-discovery", "--attribute", "100/1/1=E803", "--attribute", "100/1/2=00000000",
             "--attribute", "100/1/3=0000A041", "--attribute", "100/1/4=0000"});
  bool ok = Soak("eip_simulator", simulator, seconds);
  Child demo = Start({(BinFolder() / "bench_soak_memory").string(), "--demo-device"});
  ok = Soak("demo device", demo, seconds) && ok;
  return ok ? 0 : 1;
}
