// Read cycles against the simulator: 100 attributes one request each over a kept connection
// against the same cycle combined into Multiple Service Packets (with the messages each cycle
// took), and polling one attribute at period 0 with the session kept across cycles against a
// session per cycle (with the connections each cycle took).
#include <benchmark/benchmark.h>

#include "core/worker_commands.h"
#include "storage/file_system.h"
#include "tools/simulator/device_simulator.h"

namespace quillmar {
namespace {

struct CycleFixture {
  CycleFixture() {
    simulator::SimulatorConfig config;
    config.bindAddress = "127.0.0.1";
    config.udpPort = 0;
    for (std::uint16_t a = 1; a <= 100; ++a) {
      config.attributes.push_back({100, 1, a, {0x12, 0x34, 0x56, static_cast<std::uint8_t>(a)}, true});
    }
    device = std::make_unique<simulator::DeviceSimulator>(config);
    device->start();
    library.Load(ExecutableFolder().view());
    library.DiscoverDevices(u"127.0.0.1", device->udpPort(), 1);
    fields.service = WideString(u"0x0E");
    fields.class_text = WideString(u"100");
    fields.instance = WideString(u"1");
    fields.epath_form = true;
    context.library = &library;
    context.request = &request;
    context.read_fields = [this] { return std::optional<RequestFields>(fields); };
    context.post = [](unsigned, std::uintptr_t, std::intptr_t) {};
    options.keep_connection = true;
    options.combine_reads = false;
    context.options = [this] { return options; };
  }
  bool Ready() {
    if (library.devices().Count() != 1) return false;
    fields.device = library.devices().At(0)->key();
    return true;
  }

  std::unique_ptr<simulator::DeviceSimulator> device;
  AccessLibrary library;
  Request request;
  RequestFields fields;
  WorkerContext context;
  ViewerOptionValues options;
};

// Argument 0: one request per attribute over the cycle's kept connection; 1: combined.
void BM_CycleOf100Attributes(benchmark::State& state) {
  CycleFixture fixture;
  if (!fixture.Ready()) {
    state.SkipWithError("no simulated device found");
    return;
  }
  fixture.fields.attribute = WideString(u"1-100");
  const bool combine = state.range(0) != 0;
  fixture.options.combine_reads = combine;
  RunCommand(fixture.context, CommandKind::kRead);  // builds the entry list
  fixture.device->clearReceived();
  for (auto _ : state) RunCommand(fixture.context, CommandKind::kRead);
  state.SetItemsProcessed(state.iterations() * 100);
  state.SetLabel(combine ? "combined" : "one request per attribute");
  state.counters["messages_per_cycle"] =
      static_cast<double>(fixture.device->receivedMessageRequests().size()) /
      static_cast<double>(state.iterations());
  if (fixture.request.reads_failed != 0) state.SkipWithError("reads failed");
}
BENCHMARK(BM_CycleOf100Attributes)
    ->ArgName("combine")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(2.0);

// Polling one attribute at period 0. Argument 0: a session per cycle (keep the connection for
// the cycle only); 1: the session kept from cycle to cycle.
void BM_PollOneAttributeAtPeriod0(benchmark::State& state) {
  CycleFixture fixture;
  if (!fixture.Ready()) {
    state.SkipWithError("no simulated device found");
    return;
  }
  fixture.fields.attribute = WideString(u"1");
  const bool across = state.range(0) != 0;
  CrossCycleBatch kept;
  fixture.context.cross_cycle_batch = &kept;
  fixture.context.polling = [across] { return across; };
  const int connections_before = fixture.device->connectionsAccepted();
  for (auto _ : state) RunCommand(fixture.context, CommandKind::kRead);
  kept.Close();
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(across ? "kept across cycles" : "one session per cycle");
  state.counters["connections_per_cycle"] =
      static_cast<double>(fixture.device->connectionsAccepted() - connections_before) /
      static_cast<double>(state.iterations());
  if (fixture.request.reads_failed != 0) state.SkipWithError("reads failed");
}
BENCHMARK(BM_PollOneAttributeAtPeriod0)
    ->ArgName("kept_across_cycles")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
}  // namespace quillmar

BENCHMARK_MAIN();
