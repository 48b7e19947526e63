// Benchmarks of the value table's refresh at growing row counts, and of a read cycle of the
// polling worker against single reads of the same device.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeView>
#include <cstdlib>
#include <memory>

#include "core/alias_store.h"
#include "core/polling_controller.h"
#include "eip/access_library.h"
#include "storage/file_system.h"
#include "tools/simulator/device_simulator.h"
#include "viewer/value_table.h"

namespace quillmar {
namespace {

class NoWrites : public WriteSink {
 public:
  int PostWrite(PendingWrite) override { return 0; }
  void RefuseWrite(const StatusMessage&) override {}
};

// A request of `rows` EPath entries, each with a 2-byte answer as a read leaves it.
void FillRequest(Request& request, std::int64_t rows) {
  RequestFields fields;
  fields.service = WideString(u"0x0E");
  fields.class_text = WideString(u"100");
  fields.instance = WideString(u"1");
  fields.attribute = WideString::FromUtf8Text("1-" + std::to_string(rows));
  fields.epath_form = true;
  request.TakeRequest(fields);
  std::lock_guard lock(request.lock());
  for (std::uint32_t i = 0; i < request.entry_count(); ++i) {
    request.entry(i).response = {static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
    request.entry(i).read_status = 1;
  }
}

// One refresh as the window thread pays for it: the table update and the repaint of the rows
// on screen that it causes, in a shown list of about twenty visible rows.
void BM_RefreshTable(benchmark::State& state) {
  Request request;
  FillRequest(request, state.range(0));
  AliasStore aliases;
  ValueLog log;
  NoWrites writes;
  const ViewerOptions options;
  ValueTable table(request, aliases, log, writes, options);
  QTreeView view;
  view.resize(1000, 400);
  ui::ListView list;
  list.Attach(&view, ui::kListOwnEditors);
  ResourceTextSource texts;
  table.Attach(list, texts);
  view.show();
  const LocalTime now = LocalTime::Now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.RefreshTable(now));
    QApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["ns_per_row"] = benchmark::Counter(
      static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RefreshTable)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One simulated device on loopback with 100 readable attributes, found through the library.
struct ReadFixture {
  ReadFixture() {
    simulator::SimulatorConfig config;
    config.bindAddress = "127.0.0.1";
    config.udpPort = 0;
    for (std::uint16_t a = 1; a <= 100; ++a) config.attributes.push_back({100, 1, a, {0x12, 0x34}, true});
    device = std::make_unique<simulator::DeviceSimulator>(config);
    device->start();
    library.Load(ExecutableFolder().view());
    library.DiscoverDevices(u"127.0.0.1", device->udpPort(), 1);
  }
  std::unique_ptr<simulator::DeviceSimulator> device;
  AccessLibrary library;
};

// Argument 0: every read on a connection of its own; 1: the cycle keeps one connection open.
// The device's count of connections per cycle shows which one ran.
void BM_ReadCycleOf100Entries(benchmark::State& state) {
  ReadFixture fixture;
  if (fixture.library.devices().Count() != 1) {
    state.SkipWithError("no simulated device found");
    return;
  }
  Request request;
  RequestFields fields;
  fields.service = WideString(u"0x0E");
  fields.class_text = WideString(u"100");
  fields.instance = WideString(u"1");
  fields.attribute = WideString(u"1-100");
  fields.epath_form = true;
  fields.device = fixture.library.devices().At(0)->key();
  WorkerContext context;
  context.library = &fixture.library;
  context.request = &request;
  context.read_fields = [&] { return std::optional<RequestFields>(fields); };
  context.post = [](unsigned, std::uintptr_t, std::intptr_t) {};
  const bool keep = state.range(0) != 0;
  ViewerOptionValues options;
  options.keep_connection = keep;
  options.combine_reads = false;  // one request per entry, as the label says
  context.options = [options] { return options; };
  const int connections_before = fixture.device->connectionsAccepted();
  for (auto _ : state) RunCommand(context, CommandKind::kRead);
  state.SetItemsProcessed(state.iterations() * 100);
  state.SetLabel(keep ? "one connection per cycle" : "one connection per read");
  state.counters["connections_per_cycle"] =
      static_cast<double>(fixture.device->connectionsAccepted() - connections_before) /
      static_cast<double>(state.iterations());
  if (request.reads_failed != 0) state.SkipWithError("reads failed");
}
BENCHMARK(BM_ReadCycleOf100Entries)->ArgName("keep_connection")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HundredSingleReads(benchmark::State& state) {
  ReadFixture fixture;
  if (fixture.library.devices().Count() != 1) {
    state.SkipWithError("no simulated device found");
    return;
  }
  DeviceIdentity device = *fixture.library.devices().At(0);
  ByteBuffer response;
  for (auto _ : state) {
    for (std::uint16_t a = 1; a <= 100; ++a) benchmark::DoNotOptimize(device.ReadAttribute(10, 0x0E, 100, 1, a, response));
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_HundredSingleReads)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace quillmar

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
