// Reads per second of the access library against the simulator, next to a minimal raw-socket
// client doing the same connect, register, request, unregister and close, against an adapter
// that closes first and one that keeps the connection open; and the TIME_WAIT sockets left
// after 10 000 library reads in a row; and the rate at which a range search asks its addresses.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "eip/library/api/ethernetip_api.h"
#include "tools/simulator/device_simulator.h"

namespace {

using quillmar::simulator::DeviceSimulator;
using quillmar::simulator::SimulatorConfig;

// The library's functions, bound once; all null when it cannot be loaded.
const EtherNetIP_Functions& loadFunctions() {
  static const EtherNetIP_Functions functions = [] {
    EtherNetIP_Functions bound{};
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    void* handle = dlopen((folder / "libEtherNetIP.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return EtherNetIP_Functions{};
    if (!EtherNetIP_BindFunctions(dlsym, handle, &bound)) return EtherNetIP_Functions{};
    bound.init();
    return bound;
  }();
  return functions;
}

EtherNetIP_ReadFunction loadRead() {
  return loadFunctions().read;
}

std::unique_ptr<DeviceSimulator> startDevice(const char* address, bool keepOpenAfterUnregister = false) {
  SimulatorConfig config;
  config.bindAddress = address;
  config.faults.keepOpenAfterUnregister = keepOpenAfterUnregister;
  config.attributes.push_back({100, 1, 1, {1, 2, 3, 4}, true});
  auto device = std::make_unique<DeviceSimulator>(config);
  if (!device->start().empty()) return nullptr;
  return device;
}

// The floor: what any client must do per read, written directly on blocking sockets.
bool rawRead(const sockaddr_in& peer) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
  auto exchange = [&](std::vector<std::uint8_t> request, bool answer) {
    if (!ok) return std::vector<std::uint8_t>{};
    ok = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    std::vector<std::uint8_t> reply(24);
    if (!ok || !answer) return reply;
    std::size_t got = 0;
    while (ok && got < reply.size()) {
      const ssize_t n = ::recv(fd, reply.data() + got, reply.size() - got, 0);
      ok = n > 0;
      got += ok ? static_cast<std::size_t>(n) : 0;
      if (got == 24 && reply.size() == 24) reply.resize(24 + (reply[2] | (reply[3] << 8)));
    }
    return reply;
  };
  std::vector<std::uint8_t> registerSession(28, 0);
  registerSession[0] = 0x65;
  registerSession[2] = 4;
  registerSession[24] = 1;
  const auto registered = exchange(registerSession, true);
  std::uint8_t handle[4] = {};
  if (ok) std::memcpy(handle, registered.data() + 4, 4);

  const std::uint8_t body[] = {0, 0,    0, 0,    0, 0,   2, 0,    0, 0, 0, 0,    0xB2, 0, 14,
                               0, 0x0E, 6, 0x21, 0, 100, 0, 0x25, 0, 1, 0, 0x31, 0,    1, 0};
  std::vector<std::uint8_t> sendRR(24, 0);
  sendRR[0] = 0x6F;
  sendRR[2] = sizeof body;
  std::memcpy(sendRR.data() + 4, handle, 4);
  sendRR.insert(sendRR.end(), body, body + sizeof body);
  const auto answer = exchange(sendRR, true);
  ok = ok && answer.size() >= 24 + 16 + 4 && answer[24 + 16 + 2] == 0;

  std::vector<std::uint8_t> unregister(24, 0);
  unregister[0] = 0x66;
  std::memcpy(unregister.data() + 4, handle, 4);
  exchange(unregister, false);
  ::close(fd);
  return ok;
}

void BM_LibraryRead(benchmark::State& state) {
  auto device = startDevice("127.0.0.21");
  auto read = loadRead();
  if (!device || !read) {
    state.SkipWithError("no simulator or library");
    return;
  }
  std::uint8_t buffer[5000];
  for (auto _ : state) {
    std::uint32_t size = sizeof buffer;
    if (read("127.0.0.21", device->tcpPort(), 10, 0x0E, 100, 1, 1, buffer, &size) != 1) {
      state.SkipWithError("read failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LibraryRead)->UseRealTime()->MinTime(2.0);

// The packet trace: a read without a callback (arg 0) costs what it did before the trace
// existed, one atomic load per packet; with one (arg 1) the callback sees every packet.
void BM_LibraryReadTrace(benchmark::State& state) {
  auto device = startDevice("127.0.0.26");
  auto read = loadRead();
  const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  void* handle = dlopen((folder / "libEtherNetIP.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  auto setTrace = handle ? reinterpret_cast<EtherNetIP_SetTraceCallbackFunction>(
                               dlsym(handle, "EtherNetIP_SetTraceCallback"))
                         : nullptr;
  if (!device || !read || !setTrace) {
    state.SkipWithError("no simulator, library or trace export");
    return;
  }
  std::uint64_t traced = 0;
  if (state.range(0) == 1) {
    setTrace([](const EtherNetIP_TraceRecord* record,
                void* context) { *static_cast<std::uint64_t*>(context) += record->length; },
             &traced);
  }
  std::uint8_t buffer[5000];
  for (auto _ : state) {
    std::uint32_t size = sizeof buffer;
    if (read("127.0.0.26", device->tcpPort(), 10, 0x0E, 100, 1, 1, buffer, &size) != 1) {
      state.SkipWithError("read failed");
      break;
    }
  }
  setTrace(nullptr, nullptr);
  if (handle) dlclose(handle);
  state.SetItemsProcessed(state.iterations());
  state.counters["traced_bytes_per_read"] =
      state.iterations() ? static_cast<double>(traced) / static_cast<double>(state.iterations()) : 0.0;
}
BENCHMARK(BM_LibraryReadTrace)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);

void BM_RawSocketRead(benchmark::State& state) {
  auto device = startDevice("127.0.0.22");
  if (!device) {
    state.SkipWithError("no simulator");
    return;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(device->tcpPort());
  inet_pton(AF_INET, "127.0.0.22", &peer.sin_addr);
  for (auto _ : state) {
    if (!rawRead(peer)) {
      state.SkipWithError("raw read failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawSocketRead)->UseRealTime()->MinTime(2.0);

// Both clients against one simulator in alternating rounds, so that load from elsewhere on
// the machine falls on both alike; reports both rates and the library's share of the floor.
void compareLibraryWithRaw(benchmark::State& state, const char* address, bool keepOpenAfterUnregister,
                           int rounds, int readsPerRound) {
  auto device = startDevice(address, keepOpenAfterUnregister);
  auto read = loadRead();
  if (!device || !read) {
    state.SkipWithError("no simulator or library");
    return;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(device->tcpPort());
  inet_pton(AF_INET, address, &peer.sin_addr);
  using Clock = std::chrono::steady_clock;
  Clock::duration libraryTime{}, rawTime{};
  long reads = 0;
  std::uint8_t buffer[64];
  auto libraryRead = [&] {
    std::uint32_t size = sizeof buffer;
    return read(address, device->tcpPort(), 10, 0x0E, 100, 1, 1, buffer, &size) == 1;
  };
  // The library learns on its first request whether this adapter closes; that one-time wait
  // is not what the rows compare.
  if (!libraryRead()) {
    state.SkipWithError("read failed");
    return;
  }
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      auto start = Clock::now();
      for (int i = 0; i < readsPerRound; ++i) {
        if (!libraryRead()) {
          state.SkipWithError("read failed");
          return;
        }
      }
      libraryTime += Clock::now() - start;
      start = Clock::now();
      for (int i = 0; i < readsPerRound; ++i) {
        if (!rawRead(peer)) {
          state.SkipWithError("raw read failed");
          return;
        }
      }
      rawTime += Clock::now() - start;
      reads += readsPerRound;
    }
  }
  const double library = reads / std::chrono::duration<double>(libraryTime).count();
  const double raw = reads / std::chrono::duration<double>(rawTime).count();
  state.counters["library_reads_per_s"] = library;
  state.counters["raw_reads_per_s"] = raw;
  state.counters["library_share_of_floor_pct"] = 100.0 * library / raw;
}

void BM_LibraryVersusRawInterleaved(benchmark::State& state) {
  compareLibraryWithRaw(state, "127.0.0.24", false, 20, 100);
}
BENCHMARK(BM_LibraryVersusRawInterleaved)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// An adapter that leaves closing to the client after UnRegisterSession. Goal: the library
// within 10 % of the raw floor, i.e. no wait for a close that never comes.
void BM_LibraryVersusRawAdapterKeepsConnectionOpen(benchmark::State& state) {
  compareLibraryWithRaw(state, "127.0.0.25", true, 10, 50);
}
BENCHMARK(BM_LibraryVersusRawAdapterKeepsConnectionOpen)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// TIME_WAIT entries of /proc/net/tcp that involve the given local address and port,
// split by which side holds them.
struct TimeWaitCount {
  int client = 0;  // our library's side: remote end is the device
  int device = 0;  // the device's side: local end is the device
};

TimeWaitCount countTimeWait(const char* address, std::uint16_t port) {
  in_addr device{};
  inet_pton(AF_INET, address, &device);
  char endpoint[32];
  // /proc/net/tcp prints the address as the raw 32-bit value in host order.
  std::snprintf(endpoint, sizeof endpoint, "%08X:%04X", static_cast<unsigned>(device.s_addr), port);
  TimeWaitCount count;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state != "06") continue;
    if (remote == endpoint) ++count.client;
    if (local == endpoint) ++count.device;
  }
  return count;
}

void BM_TenThousandReadsTimeWait(benchmark::State& state) {
  auto device = startDevice("127.0.0.23");
  auto read = loadRead();
  if (!device || !read) {
    state.SkipWithError("no simulator or library");
    return;
  }
  int failures = 0;
  for (auto _ : state) {
    std::uint8_t buffer[64];
    for (int i = 0; i < 10000; ++i) {
      std::uint32_t size = sizeof buffer;
      if (read("127.0.0.23", device->tcpPort(), 10, 0x0E, 100, 1, 1, buffer, &size) != 1) ++failures;
    }
  }
  const TimeWaitCount count = countTimeWait("127.0.0.23", device->tcpPort());
  std::uint8_t buffer[64];
  std::uint32_t size = sizeof buffer;
  const bool stillWorks = read("127.0.0.23", device->tcpPort(), 10, 0x0E, 100, 1, 1, buffer, &size) == 1;
  state.counters["failed_reads"] = failures;
  state.counters["time_wait_library_side"] = count.client;
  state.counters["time_wait_device_side"] = count.device;
  state.counters["works_after"] = stillWorks ? 1 : 0;
  std::printf(
      "after 10000 library reads: %d failed, %d local sockets in TIME_WAIT on the library side, "
      "%d on the device side, next read %s\n",
      failures, count.client, count.device, stillWorks ? "succeeds" : "FAILS");
}
BENCHMARK(BM_TenThousandReadsTimeWait)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A range search of 250 addresses (one second at the library's rate) to a port nobody else
// uses, its requests stamped by the kernel as they queue up in one socket on every local
// address: requests per second, and the shortest gap between two requests against the interval
// the rate allows (a shorter gap means a stretch of time saw more than the rate).
void BM_RangeSearchRate(benchmark::State& state) {
  const auto& functions = loadFunctions();
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t length = sizeof where;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) == 0;
  if (functions.discoverRange == nullptr || !bound) {
    ::close(fd);
    state.SkipWithError("no library or no socket");
    return;
  }
  constexpr int kAddresses = 250;
  const int port = ntohs(where.sin_port);
  // The kernel turns its receive stamps on by deferred work: until then a datagram is stamped
  // only when it is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<long long> arrivals;
  for (auto _ : state) {
    std::vector<char> text(100000);
    std::uint32_t size = static_cast<std::uint32_t>(text.size());
    functions.discoverRange("127.77.0.1", "127.77.0.250", port, 0, nullptr, nullptr, text.data(), &size);
    state.PauseTiming();
    for (;;) {
      char data[600];
      char control[256];
      iovec buffer{data, sizeof data};
      msghdr message{};
      message.msg_iov = &buffer;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      if (::recvmsg(fd, &message, MSG_DONTWAIT) < 0) break;
      for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
           header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
          timespec stamp{};
          std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
          arrivals.push_back(stamp.tv_sec * 1000000000LL + stamp.tv_nsec);
        }
      }
    }
    state.ResumeTiming();
  }
  ::close(fd);
  long long shortest = -1;
  for (std::size_t i = 1; i < arrivals.size(); ++i) {
    const long long gap = arrivals[i] - arrivals[i - 1];
    // A gap across two runs of the search is no gap between its requests.
    if (i % kAddresses != 0 && (shortest < 0 || gap < shortest)) shortest = gap;
  }
  constexpr double kInterval = 1e9 / ETHERNETIP_RANGE_REQUESTS_PER_SECOND;
  state.counters["requests_seen"] = static_cast<double>(arrivals.size());
  state.counters["requests_per_second"] =
      benchmark::Counter(static_cast<double>(arrivals.size()), benchmark::Counter::kIsRate);
  state.counters["shortest_gap_ms"] = static_cast<double>(shortest) / 1e6;
  state.counters["allowed_gap_ms"] = kInterval / 1e6;
  std::printf("range search: %zu requests seen, shortest gap %.2f ms (the rate allows %.2f ms)\n",
              arrivals.size(), static_cast<double>(shortest) / 1e6, kInterval / 1e6);
}
BENCHMARK(BM_RangeSearchRate)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
