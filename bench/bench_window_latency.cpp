// How long the window thread's event loop is held while the worker reads from a slow device and
// while a device search runs: the delay of zero timers fired back to back, maximum and 99th percentile.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "storage/file_system.h"
#include "tools/simulator/device_simulator.h"
#include "viewer/main_window.h"

namespace quillmar {
namespace {

// Zero timers in a chain: each records how late it ran, then arms the next. A loop that is
// never held shows delays of a few microseconds.
class LatencyProbe {
 public:
  void Start(qint64 duration_ms, std::function<void()> done) {
    done_ = std::move(done);
    duration_ms_ = duration_ms;
    clock_.start();
    Arm();
  }
  double MaxMs() const { return samples_.empty() ? 0 : *std::max_element(samples_.begin(), samples_.end()) / 1e6; }
  double PercentileMs(double p) const {
    if (samples_.empty()) return 0;
    std::vector<qint64> sorted = samples_;
    std::sort(sorted.begin(), sorted.end());
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))] / 1e6;
  }
  std::size_t count() const { return samples_.size(); }

 private:
  void Arm() {
    const qint64 armed = clock_.nsecsElapsed();
    QTimer::singleShot(0, [this, armed] {
      const qint64 now = clock_.nsecsElapsed();
      samples_.push_back(now - armed);
      if (std::getenv("QUILLMAR_PROBE_TRACE") && now - armed > 20000000) std::fprintf(stderr, "held %lld ms at %lld ms\n", (now - armed) / 1000000, armed / 1000000);
      if (now / 1000000 >= duration_ms_) {
        done_();
      } else {
        Arm();
      }
    });
  }

  QElapsedTimer clock_;
  qint64 duration_ms_ = 0;
  std::vector<qint64> samples_;
  std::function<void()> done_;
};

struct SlowDevice {
  explicit SlowDevice(unsigned delay_ms) {
    simulator::SimulatorConfig config;
    config.bindAddress = "127.0.0.71";
    config.udpPort = 0;
    config.faults.delayMilliseconds = delay_ms;
    for (std::uint16_t a = 1; a <= 100; ++a) config.attributes.push_back({100, 1, a, {0x12, 0x34}, true});
    device = std::make_unique<simulator::DeviceSimulator>(config);
    device->start();
  }
  std::unique_ptr<simulator::DeviceSimulator> device;
};

MainWindowOptions WindowOptions(std::uint16_t discovery_port) {
  static const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("quillmar-bench-" + std::to_string(::getpid()));
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  MainWindowOptions options;
  options.broadcast_override = WideString(u"127.255.255.255");
  options.discovery_port = discovery_port;
  options.store_settings = false;
  options.alias_file = WideString::FromUtf8Text((config / "Quillmar.xml").string());
  RequestPreset preset;
  preset.epath_form = true;
  preset.texts = {WideString(u"0x0E"), WideString(u"100"), WideString(u"1"), WideString(u"1-100"), WideString(u"T"),
                  WideString(u"1")};
  options.request_preset = preset;
  return options;
}

void Report(benchmark::State& state, const LatencyProbe& probe) {
  state.counters["max_ms"] = probe.MaxMs();
  state.counters["p99_ms"] = probe.PercentileMs(0.99);
  state.counters["samples"] = static_cast<double>(probe.count());
}

// Polling 100 entries from a device that answers every request after 500 ms: the worker is busy
// for the whole run, and the window keeps reading control texts and showing results.
void BM_LoopLatencyWhileReadingASlowDevice(benchmark::State& state) {
  SlowDevice slow(500);
  for (auto _ : state) {
    MainWindowOptions options = WindowOptions(slow.device->udpPort());
    options.start_polling = true;
    MainWindow window(options);
    LatencyProbe probe;
    // The search itself takes its 2 s; the probe runs while the read cycle is under way.
    QTimer::singleShot(3000, [&] { probe.Start(6000, [&] { window.Close(0); }); });
    window.Run();
    Report(state, probe);
  }
}
BENCHMARK(BM_LoopLatencyWhileReadingASlowDevice)->Iterations(1)->Unit(benchmark::kSecond);

// The first search of a start, against the same slow device.
void BM_LoopLatencyDuringASearch(benchmark::State& state) {
  SlowDevice slow(500);
  for (auto _ : state) {
    MainWindow window(WindowOptions(slow.device->udpPort()));
    LatencyProbe probe;
    // From just after the window's first paint until well after the search's 2 s.
    QTimer::singleShot(200, [&] { probe.Start(2500, [&] { window.Close(0); }); });
    window.Run();
    Report(state, probe);
  }
}
BENCHMARK(BM_LoopLatencyDuringASearch)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quillmar

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
