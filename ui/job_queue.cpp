// The worker loop of the job queue and its stop protocol.
#include "ui/job_queue.h"

#include "ui/waiting.h"

namespace quillmar::ui {

namespace {

// Only wakes the worker so that it sees the stop request.
class StopMarker : public QueueItem {};

}  // namespace

JobQueue::~JobQueue() {
  if (thread_.IsRunning()) StopQueue();
}

int JobQueue::StartQueue(JobCallback callback, void* user) {
  if (!callback || thread_.IsRunning()) return 0;
  wake_.Create(false, false);
  pending_.DeleteAll();
  callback_ = callback;
  user_ = user;
  return thread_.Start(&JobQueue::WorkerLoop, this, 0);
}

int JobQueue::Post(QueueItem* item) {
  if (!item || !thread_.IsRunning()) return 0;
  pending_.PushNewest(item);
  wake_.Signal();
  return 1;
}

int JobQueue::StopQueue() {
  auto* marker = new StopMarker;
  thread_.RequestStop();
  if (!Post(marker)) delete marker;
  thread_.WaitDone(0);
  wake_.CloseEvent();
  // The items left are the worker's as long as it runs (one of them may be running): only
  // once it has ended are they ours to delete. WaitDone without a limit returns only then,
  // so this guards against a change there rather than a case that happens.
  if (!thread_.IsRunning()) pending_.DeleteAll();
  return 1;
}

unsigned JobQueue::WorkerLoop(void* user, std::uint32_t /*argument*/) {
  static_cast<JobQueue*>(user)->Run();
  return 0;
}

void JobQueue::Run() {
  if (callback_(kJobPhaseStart, nullptr, user_)) {
    bool timed_out = false;
    while (!thread_.IsStopRequested()) {
      if (!Wait(&wake_, kWaitForever, &timed_out)) break;
      // The item stays in the list while it runs, so the list's lock is not held by a
      // long job and posting never blocks the window's thread.
      while (!thread_.IsStopRequested()) {
        QueueItem* item = pending_.Oldest();
        if (!item || !callback_(kJobPhaseItem, item, user_)) break;
        // Only an item this loop took out of the list is its to delete.
        if (pending_.Remove(item)) delete item;
      }
    }
  }
  callback_(kJobPhaseEnd, nullptr, user_);
}

}  // namespace quillmar::ui
