// Thread object over std::thread; waiting for it keeps the caller's events flowing.
#include "ui/worker_thread.h"

#include <system_error>

#include "ui/waiting.h"

namespace quillmar::ui {

namespace {
constexpr int kClosingDownSliceMilliseconds = 20;
}  // namespace

WorkerThread::~WorkerThread() {
  RequestStop();
  if (thread_.joinable()) thread_.join();
}

int WorkerThread::Start(ThreadFunction function, void* user, std::uint32_t argument) {
  if (!function || (flags_.load() & kRunning)) return 0;
  JoinEnded();
  flags_.store(kRunning);
  function_ = function;
  user_ = user;
  argument_ = argument;
  done_.Create(true, false);
  try {
    thread_ = std::thread(&WorkerThread::Body, this);
  } catch (const std::system_error&) {
    flags_.store(0);
    return 0;
  }
  return 1;
}

void WorkerThread::Body() {
  unsigned result = function_(user_, argument_);
  // The code is in place before anyone can see the thread as ended.
  exit_code_.store(result);
  flags_.fetch_and(~kRunning);
  done_.Signal();
}

int WorkerThread::RequestStop() {
  unsigned flags = flags_.load();
  while (flags & kRunning) {
    if (flags_.compare_exchange_weak(flags, flags | kStopRequested)) return 1;
  }
  return 0;
}

int WorkerThread::IsStopRequested() const {
  unsigned flags = flags_.load();
  return (flags & kRunning) && (flags & kStopRequested) ? 1 : 0;
}

int WorkerThread::GetExitCode(unsigned* code) const {
  if (flags_.load() & kRunning) return 0;
  if (code) *code = exit_code_.load();
  return 1;
}

int WorkerThread::WaitDone(int milliseconds) {
  if (!(flags_.load() & kRunning)) {
    JoinEnded();
    return 0;
  }
  if (milliseconds != 0) {
    const int done = PumpWait(&done_, milliseconds);
    if (done) JoinEnded();
    return done;
  }
  // Without a limit the wait ends with the thread and nothing else. The pumping wait gives
  // up early while the application is closing down; then short plain waits take turns with
  // it, so that events still get dispatched (a job may be waiting for an answer from this
  // thread) and the caller can rely on the thread having ended.
  while (!PumpWait(&done_, kWaitForever)) {
    bool timed_out = false;
    if (Wait(&done_, kClosingDownSliceMilliseconds, &timed_out)) break;
    if (!timed_out && !(flags_.load() & kRunning)) break;  // no event to wait on
  }
  JoinEnded();
  return 1;
}

void WorkerThread::JoinEnded() {
  // Only a thread past its function is joined here, which returns at once.
  if (thread_.joinable() && !(flags_.load() & kRunning)) thread_.join();
}

}  // namespace quillmar::ui
