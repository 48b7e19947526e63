// One worker thread that hands posted items, oldest first, to a callback.
#pragma once

#include "ui/event_object.h"
#include "ui/locked_list.h"
#include "ui/worker_thread.h"

namespace quillmar::ui {

// Phases of the callback.
inline constexpr int kJobPhaseStart = 0;  // worker starts; 0 ends it at once
inline constexpr int kJobPhaseItem = 1;   // one item; 0 leaves it at the front until the next Post
inline constexpr int kJobPhaseEnd = 2;    // worker ends; the result is ignored

using JobCallback = int (*)(int phase, QueueItem* item, void* user);

class JobQueue {
 public:
  JobQueue() = default;
  ~JobQueue();
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  // 1 when the worker started.
  int StartQueue(JobCallback callback, void* user);
  // Takes the item over and returns 1; 0 when the item is absent or the worker has
  // ended (the caller keeps the item and deletes it).
  int Post(QueueItem* item);
  // Lets the running item finish, deletes the rest unrun and waits for the worker's end
  // while the calling thread keeps dispatching its events. 1.
  int StopQueue();
  bool IsRunning() const { return thread_.IsRunning(); }

 private:
  static unsigned WorkerLoop(void* user, std::uint32_t argument);
  void Run();

  EventObject wake_;
  JobCallback callback_ = nullptr;
  void* user_ = nullptr;
  WorkerThread thread_;
  LockedList pending_;
};

}  // namespace quillmar::ui
