// Starting, handing back and joining the jobs of a dialog.
#include "viewer/background_jobs.h"

#include <QMetaObject>

namespace quillmar {

BackgroundJobs::~BackgroundJobs() {
  stopping_ = true;
  for (Job& job : jobs_) job.thread.join();
}

void BackgroundJobs::Run(std::function<std::function<void()>()> work) {
  JoinFinished();
  Job& job = jobs_.emplace_back();
  QObject* receiver = receiver_.data();
  job.thread = std::thread([&job, receiver, work = std::move(work)] {
    std::function<void()> result = work();
    // Queued: it runs on the receiver's thread, and not at all once the receiver is gone.
    if (result && receiver != nullptr)
      QMetaObject::invokeMethod(receiver, std::move(result), Qt::QueuedConnection);
    job.done = true;
  });
}

void BackgroundJobs::JoinFinished() {
  for (auto job = jobs_.begin(); job != jobs_.end();) {
    if (job->done) {
      job->thread.join();
      job = jobs_.erase(job);
    } else {
      ++job;
    }
  }
}

}  // namespace quillmar
