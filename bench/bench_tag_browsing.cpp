// Listing a controller's directory from the simulator as quillmar-cli tags does: 10 000 tags (9 000
// of the controller, 1 000 in 10 programs) and 500 structures, and 100 000 tags (99 000 and 1 000)
// and 3 500 structures, unconnected and on a connection, with the time and the growth of the
// process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/structure_catalog.h"
#include "core/tag_list.h"
#include "eip/access_library.h"
#include "eip/device_identity.h"
#include "eip/tag_directory_reader.h"
#include "tools/simulator/device_simulator.h"

namespace {

using namespace quillmar;

constexpr int kPrograms = 10;
constexpr int kTagsPerProgram = 100;

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::unique_ptr<simulator::DeviceSimulator> StartController(int controllerTags, int structures) {
  simulator::SimulatorConfig config;
  std::vector<std::string> options;
  for (int s = 0; s < structures; ++s) {
    // Chains of ten: each structure holds the one before it, every tenth a STRING and an array.
    std::string members = "Running:BOOL,Fault:BOOL,Speed:REAL,Count:DINT";
    members += s % 10 == 0 ? ",History:INT[8],Label:STRING" : ",Inner:Udt" + std::to_string(s - 1);
    options.insert(options.end(), {"--udt", "Udt" + std::to_string(s) + "=" + members});
  }
  for (int t = 0; t < controllerTags; ++t) {
    const std::string name = "Line" + std::to_string(t / 100) + "_Tag" + std::to_string(t);
    if (t % 3 == 0)
      options.insert(options.end(), {"--tag", name + ":Udt" + std::to_string(t % structures)});
    else
      options.insert(options.end(), {"--tag", name + ":DINT"});
  }
  for (int p = 0; p < kPrograms; ++p) {
    for (int t = 0; t < kTagsPerProgram; ++t)
      options.insert(options.end(),
                     {"--program-tag", "Prog" + std::to_string(p) + "/Value" + std::to_string(t) + ":REAL"});
  }
  if (!simulator::applyOptions(options, config).empty()) return nullptr;
  config.bindAddress = "127.0.0.1";
  auto device = std::make_unique<simulator::DeviceSimulator>(config);
  if (!device->start().empty()) return nullptr;
  return device;
}

void ListDirectory(benchmark::State& state, MessagingChoice messaging) {
  // One simulator per size, kept for both ways of messaging.
  static std::map<std::int64_t, std::unique_ptr<simulator::DeviceSimulator>> devices;
  auto& device = devices[state.range(0)];
  if (!device) device = StartController(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!device) {
    state.SkipWithError("simulator did not start");
    return;
  }
  AccessLibrary library;
  const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().u16string() + u"/";
  if (!library.Load(folder) || !library.OffersTagLists()) {
    state.SkipWithError("library");
    return;
  }
  DeviceIdentity record(&library);
  record.address = WideString(u"127.0.0.1");
  record.port = device->tcpPort();
  library.SetDeviceReach(record, "", messaging);
  const long before = PeakKilobytes();
  std::size_t tags = 0;
  std::size_t templates = 0;
  for (auto _ : state) {
    TagDirectoryReader reader(library, record, 5);
    StructureCatalog catalog([&reader](std::uint16_t id) { return reader.ReadTemplate(id); });
    std::vector<std::string> programs;
    tags = 0;
    auto visit = [&](const std::string& program) {
      return [&, program](const SymbolRecord& symbol) {
        if (program.empty()) {
          if (auto name = ProgramOfEntry(symbol)) {
            programs.push_back(*name);
            return true;
          }
        }
        const TagListEntry entry = MakeTagListEntry(symbol, program, catalog);
        if (entry.template_id) catalog.GetWithNested(*entry.template_id);
        benchmark::DoNotOptimize(entry);
        ++tags;
        return true;
      };
    };
    reader.ListScope("", false, visit(""));
    for (const std::string& program : std::vector<std::string>(programs))
      reader.ListScope(program, false, visit(program));
    templates = catalog.known().size();
  }
  state.counters["tags"] = static_cast<double>(tags);
  state.counters["templates"] = static_cast<double>(templates);
  // The growth is 0 when the listing stays below the peak the simulator's set-up reached.
  state.counters["peak_growth_kB"] = static_cast<double>(PeakKilobytes() - before);
  state.counters["peak_kB"] = static_cast<double>(PeakKilobytes());
  library.Unload();
}

void BM_ListUnconnected(benchmark::State& state) {
  ListDirectory(state, MessagingChoice::kUnconnected);
}
void BM_ListConnected(benchmark::State& state) {
  ListDirectory(state, MessagingChoice::kConnected);
}

BENCHMARK(BM_ListUnconnected)
    ->Args({9000, 500})
    ->Args({99000, 3500})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ListConnected)
    ->Args({9000, 500})
    ->Args({99000, 3500})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
