// Streaming over loopback: a 200 MB download and upload with the HTTP client, next to the curl
// command doing the same transfer against the same local server, and the peak memory growth
// of each client transfer (it must stay far below the transfer's size).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "http/http_client.h"
#include "tests/common/temp_folder.h"
#include "tests/servers/http_test_server.h"

// The first benchmark to run builds one payload file and one local server, and the later ones
// reuse both. The client benchmarks run each transfer inside PeakGrowthMb, which reads the
// kernel's figures for this process, while the curl ones start a child process and judge it by its
// exit code. A failed transfer marks its benchmark as an error. Both kinds report throughput from
// the same byte count.
extern char** environ;

namespace {

using quillmar::HttpClient;
using quillmar::WideString;
using quillmar::testing::HttpTestServer;
using quillmar::testing::TempFolder;
using quillmar::testing::Wide;

constexpr std::int64_t kTransferBytes = 200LL * 1024 * 1024;

// One server and one 200 MB file for the whole run.
struct Setup {
  // Members are destroyed in reverse order, so the server goes before the folder that holds the
  // file it serves.
  TempFolder folder;
  HttpTestServer server;
  std::filesystem::path source;
  Setup() {
    source = folder / "payload.bin";
    std::ofstream out(source, std::ios::binary);
    const std::string block = HttpTestServer::PatternBytes(1 << 20);
    // Whole 1 MiB blocks are written, 200 of them, giving exactly 209715200 bytes. The download
    // check compares sizes for equality, so kTransferBytes has to stay a multiple of the block
    // size.
    for (std::int64_t written = 0; written < kTransferBytes;
         written += static_cast<std::int64_t>(block.size())) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    // Closing flushes the last buffered bytes, so the file is complete before a route offers it.
    out.close();
    server.Route("/payload.bin", {.body_file = source.string()});
    server.Route("/upload", {.body = "ok", .store_body = false});
  }
};

// Built on the first call, which each benchmark makes ahead of its timed loop, so writing the
// payload is not measured.
Setup& Shared() {
  static Setup setup;
  return setup;
}

std::int64_t StatusKilobytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The key must start the line and include its colon. For "VmRSS:   20480 kB", stoll skips the
    // blanks and stops at the unit, giving 20480.
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::string(key).size()));
  }
  return -1;
}

// Peak resident memory growth over one call, in MB: the kernel's high-water mark is reset first.
template <typename Body>
double PeakGrowthMb(Body body) {
  // The temporary stream is destroyed at the end of this statement, which flushes the "5" to the
  // kernel before the baseline is read.
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::int64_t before = StatusKilobytes("VmRSS:");
  body();
  // Both figures cover the whole process, not just the client. A baseline of 20480 kB and a peak
  // of 28672 kB give 8.0.
  return static_cast<double>(StatusKilobytes("VmHWM:") - before) / 1024.0;
}

int RunCurl(std::vector<std::string> arguments) {
  // The program name goes in before any pointers are taken, since inserting moves the strings.
  arguments.insert(arguments.begin(), "curl");
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A curl ended by a signal has no exit code and counts as -1, like a failed start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_ClientDownload(benchmark::State& state) {
  Setup& setup = Shared();
  const auto target = setup.folder / "download.bin";
  const std::u16string url = Wide(setup.server.Url("/payload.bin"));
  double peak = 0;
  for (auto _ : state) {
    HttpClient client;
    int result = 0;
    peak = std::max(peak, PeakGrowthMb([&] {
                      result = client.Download({.url = url, .agent = u"Bench", .target_path = Wide(target)});
                    }));
    if (!result || std::filesystem::file_size(target) != static_cast<std::uintmax_t>(kTransferBytes)) {
      state.SkipWithError("download failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * kTransferBytes);
  state.counters["peak_growth_MB"] = peak;
}

void BM_CurlCommandDownload(benchmark::State& state) {
  Setup& setup = Shared();
  const auto target = setup.folder / "download-curl.bin";
  for (auto _ : state) {
    // With -f, curl exits with an error for HTTP statuses of 400 and above instead of saving the
    // error page as a success.
    if (RunCurl({"-s", "-f", "-o", target.string(), setup.server.Url("/payload.bin")}) != 0) {
      state.SkipWithError("curl failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * kTransferBytes);
}

void BM_ClientUpload(benchmark::State& state) {
  Setup& setup = Shared();
  double peak = 0;
  for (auto _ : state) {
    HttpClient client;
    client.AddFile(u"d", Wide(setup.source));
    WideString answer;
    long status = 0;
    int result = 0;
    peak = std::max(peak, PeakGrowthMb([&] {
                      result = client.Post({.host = u"127.0.0.1",
                                            .object_path = u"/upload",
                                            .port = setup.server.port(),
                                            .status = &status},
                                           answer);
                    }));
    if (!result || status != 200) state.SkipWithError("upload failed");
  }
  state.SetBytesProcessed(state.iterations() * kTransferBytes);
  state.counters["peak_growth_MB"] = peak;
}

void BM_CurlCommandUpload(benchmark::State& state) {
  Setup& setup = Shared();
  for (auto _ : state) {
    // The empty "Expect:" header stops curl from waiting for a 100 Continue reply before it sends
    // the body, which would add idle time.
    if (RunCurl({"-s", "-f", "-o", "/dev/null", "-H", "Expect:", "-F", "d=@" + setup.source.string(),
                 setup.server.Url("/upload")}) != 0) {
      state.SkipWithError("curl failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * kTransferBytes);
}

// Client and command alternate, so a change in the machine's load touches both alike.
BENCHMARK(BM_ClientDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Real time is needed here because curl's work happens in a child process, which this process's
// CPU time leaves out.
BENCHMARK(BM_CurlCommandDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ClientUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlCommandUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
