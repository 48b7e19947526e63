// The worker thread of the main window: one queue of commands, run strictly in posting order.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "core/worker_commands.h"
#include "ui/job_queue.h"

namespace quillmar {

// The worker thread with its command queue.
class PollingWorker {
 public:
  explicit PollingWorker(WorkerContext context);
  ~PollingWorker() { Stop(); }
  PollingWorker(const PollingWorker&) = delete;
  PollingWorker& operator=(const PollingWorker&) = delete;

  int Start();
  // Lets the running command finish (a read cycle after the entry it is reading) and drops
  // the rest; the calling thread keeps dispatching its events while it waits.
  void Stop();
  bool IsRunning() const { return queue_.IsRunning(); }
  // 1 when the command was queued; 0 when the worker is not running. A write command
  // carries its write.
  int Post(CommandKind kind, std::optional<PendingWrite> write = std::nullopt);
  // Queues an add-device command for `host`.
  int PostAddDevice(HostAndPort host);

 private:
  static int HandleItem(int phase, ui::QueueItem* item, void* user);

  WorkerContext context_;
  std::atomic<bool> stopping_{false};
  CrossCycleBatch kept_;  // the worker thread's; closed on that thread when it ends
  ui::JobQueue queue_;
};

}  // namespace quillmar
