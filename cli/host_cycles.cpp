// Scheduling the cycles of several devices: due times per host, a shared list, workers that wait on it.
#include "cli/host_cycles.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmar::cli {

void HostCycles::Run(const Plan& plan, const std::function<void(std::size_t)>& cycle,
                     const std::function<void(std::size_t)>& done) {
  using Clock = std::chrono::steady_clock;
  struct HostState {
    Clock::time_point due;
    std::uint64_t left = 0;
    bool running = false;
  };
  const bool endless = !plan.cycles;
  const bool pinned = Pinned(plan);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<HostState> hosts(plan.hosts, HostState{Clock::now(), plan.cycles.value_or(0), false});
  const auto has_cycles_left = [&](const HostState& h) { return endless || h.left > 0; };

  const auto work = [&](std::size_t worker) {
    const std::size_t first = pinned ? worker : 0;
    const std::size_t last = pinned ? worker + 1 : hosts.size();
    std::unique_lock lock(mutex);
    for (;;) {
      std::optional<std::size_t> next;
      bool any_left = false;
      for (std::size_t i = first; i < last; ++i) {
        if (!has_cycles_left(hosts[i])) continue;
        any_left = true;
        if (!hosts[i].running && (!next || hosts[i].due < hosts[*next].due)) next = i;
      }
      if (!any_left) return;
      if (!next) {
        changed.wait(lock);  // every host with cycles left is in another worker's hands
        continue;
      }
      // Woken early when another host's cycle ends: it may be due sooner.
      if (hosts[*next].due > Clock::now()) {
        changed.wait_until(lock, hosts[*next].due);
        continue;
      }
      const std::size_t host = *next;
      hosts[host].running = true;
      lock.unlock();
      cycle(host);
      const Clock::time_point end = Clock::now();
      lock.lock();
      HostState& state = hosts[host];
      state.running = false;
      if (!endless) --state.left;
      state.due = end + plan.period;
      if (!has_cycles_left(state)) {
        lock.unlock();
        done(host);
        lock.lock();
      }
      changed.notify_all();
    }
  };

  const std::size_t threads = pinned ? plan.hosts : plan.workers;
  if (threads == 0) return;
  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  for (std::size_t i = 1; i < threads; ++i) workers.emplace_back(work, i);
  work(0);
  for (std::thread& thread : workers) thread.join();
}

}  // namespace quillmar::cli
