// A thread object with a done event, a stop request and the exit code of its function.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "ui/event_object.h"

namespace quillmar::ui {

using ThreadFunction = unsigned (*)(void* user, std::uint32_t argument);

class WorkerThread {
 public:
  WorkerThread() = default;
  // A thread still running is asked to stop and waited for: ending it by force would
  // leave its locks and memory in an unknown state.
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // 0 when already running or the thread cannot be created.
  int Start(ThreadFunction function, void* user, std::uint32_t argument);
  // 1 when the thread was running (its stop bit is now set).
  int RequestStop();
  int IsStopRequested() const;
  bool IsRunning() const { return (flags_.load() & kRunning) != 0; }
  // 1 with the function's result once the thread has ended; 0 while it runs.
  int GetExitCode(unsigned* code) const;
  // Waits for the end while dispatching the calling thread's events; 0 (no limit) or a
  // limit in milliseconds. 0 when the thread was not running or the time ran out; without
  // a limit it returns only once the thread has ended.
  int WaitDone(int milliseconds);

 private:
  static constexpr unsigned kRunning = 0x1;
  static constexpr unsigned kStopRequested = 0x2;
  void Body();
  void JoinEnded();

  ThreadFunction function_ = nullptr;
  std::uint32_t argument_ = 0;
  std::atomic<unsigned> exit_code_{0};
  std::atomic<unsigned> flags_{0};
  void* user_ = nullptr;
  EventObject done_;
  std::thread thread_;
};

}  // namespace quillmar::ui
