// Read cycles of several devices side by side on a bounded number of threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace quillmar::cli {

class HostCycles {
 public:
  struct Plan {
    std::size_t hosts = 0;
    std::size_t workers = 1;
    std::optional<std::uint32_t> cycles;  // none: until the process ends
    std::chrono::milliseconds period{0};  // from the end of a host's cycle to the start of its next
  };

  // With no more hosts than workers each host has a thread of its own, always the same one:
  // the library keeps a session only for the thread that opened it.
  static bool Pinned(const Plan& plan) { return plan.hosts <= plan.workers; }

  // Calls cycle(host) for every host plan.cycles times, each cycle plan.period after the end
  // of that host's previous one, and done(host) right after its last cycle on the same thread.
  // A host is never in two cycles at once. Unpinned, a free worker takes whichever host is due
  // first, so a host that waits for an answer holds up one worker, never a queue behind it.
  // One thread runs on the caller's. Returns when every host is done.
  static void Run(const Plan& plan, const std::function<void(std::size_t host)>& cycle,
                  const std::function<void(std::size_t host)>& done);
};

}  // namespace quillmar::cli
