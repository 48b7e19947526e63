// One tag read again and again against the simulator: on a class 3 connection, unconnected over a
// kept session (a batch), and unconnected with a session per read (the library's default).
#include <benchmark/benchmark.h>

#include "eip/access_library.h"
#include "eip/device_identity.h"
#include "storage/file_system.h"
#include "tools/simulator/device_simulator.h"

namespace quillmar {
namespace {

enum Way { kConnected = 0, kUnconnectedKeptSession = 1, kUnconnectedSessionPerRead = 2 };

void BM_OneTagPolled(benchmark::State& state) {
  simulator::SimulatorConfig config;
  config.bindAddress = "127.0.0.1";
  config.tags.push_back(*simulator::parseTagDescription("EngineSpeed:REAL=1.5"));
  simulator::DeviceSimulator device(config);
  if (!device.start().empty()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  AccessLibrary library;
  if (!library.Load(ExecutableFolder().view()) || !library.OffersRoutes()) {
    state.SkipWithError("no access library with routes");
    return;
  }
  DeviceIdentity target(&library);
  target.address = WideString(u"127.0.0.1");
  target.port = device.tcpPort();
  const Way way = static_cast<Way>(state.range(0));
  library.SetDeviceReach(target, "",
                         way == kConnected ? MessagingChoice::kConnected : MessagingChoice::kUnconnected);
  if (way == kUnconnectedKeptSession) library.BeginBatch(target);
  ByteBuffer answer;
  std::size_t failed = 0;
  for (auto _ : state) {
    if (library.ReadTag(target, 2, "EngineSpeed", 1, answer) != 1) ++failed;
  }
  if (way == kUnconnectedKeptSession) library.EndBatch(target);
  library.CloseConnections(&target);
  state.counters["reads_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["tcp_connections"] = device.connectionsAccepted();
  state.SetLabel(way == kConnected                ? "connected"
                 : way == kUnconnectedKeptSession ? "unconnected, kept session"
                                                  : "unconnected, session per read");
}
BENCHMARK(BM_OneTagPolled)
    ->Arg(kConnected)
    ->Arg(kUnconnectedKeptSession)
    ->Arg(kUnconnectedSessionPerRead)
    ->UseRealTime();

}  // namespace
}  // namespace quillmar

BENCHMARK_MAIN();
