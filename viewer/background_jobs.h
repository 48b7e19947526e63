// Work of a dialog that may wait on the network, run off the window thread; the results are
// handed back to the window thread, and the dialog waits for its jobs when it goes.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace quillmar {

class BackgroundJobs {
 public:
  // `receiver`'s thread gets every result; a result for a receiver that is gone is dropped.
  explicit BackgroundJobs(QObject* receiver) : receiver_(receiver) {}
  // Tells the jobs to stop (see stopping()) and waits for each.
  ~BackgroundJobs();
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  // Runs `work` on a thread of its own; the function it returns runs on the receiver's thread.
  void Run(std::function<std::function<void()>()> work);
  // True once the owner is going: a job that waits in steps ends at its next step.
  bool stopping() const { return stopping_; }

 private:
  struct Job {
    std::thread thread;
    std::atomic<bool> done = false;
  };
  void JoinFinished();

  QPointer<QObject> receiver_;
  std::atomic<bool> stopping_ = false;
  std::list<Job> jobs_;  // touched on the owner's thread only
};

}  // namespace quillmar
