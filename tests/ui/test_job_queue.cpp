// The worker queue: order, callback phases, refused items, and a stop that keeps events flowing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <atomic>
#include <functional>
#include <thread>
#include <mutex>
#include <vector>

#include "ui/event_object.h"
#include "ui/job_queue.h"
#include "ui/message_port.h"
#include "ui/waiting.h"

namespace quillmar::ui {
namespace {

struct Job : QueueItem {
  Job(int number, std::atomic<int>* deleted) : number(number), deleted(deleted) {}
  ~Job() override {
    if (deleted) ++*deleted;
  }
  int number;
  std::atomic<int>* deleted;
};

// What the worker saw, shared with the test thread.
struct Record {
  std::mutex mutex;
  std::vector<int> phases;  // 0, 2 and for phase 1 the job number + 100
  std::vector<int> refuse_once;
  std::atomic<bool> release_first{true};
  std::function<void(Job&)> on_job;
  EventObject progress;
  EventObject refused;
  int wanted_jobs = 0;
  int done_jobs = 0;
  bool start_result = true;

  std::vector<int> Jobs() {
    std::lock_guard lock(mutex);
    std::vector<int> jobs;
    for (int p : phases)
      if (p >= 100) jobs.push_back(p - 100);
    return jobs;
  }
};

int Callback(int phase, QueueItem* item, void* user) {
  auto* record = static_cast<Record*>(user);
  if (phase != kJobPhaseItem) {
    std::lock_guard lock(record->mutex);
    record->phases.push_back(phase);
    return phase == kJobPhaseStart ? record->start_result : 0;
  }
  auto* job = static_cast<Job*>(item);
  {
    std::lock_guard lock(record->mutex);
    auto refused = std::find(record->refuse_once.begin(), record->refuse_once.end(), job->number);
    if (refused != record->refuse_once.end()) {
      record->refuse_once.erase(refused);
      record->refused.Signal();
      return 0;
    }
  }
  if (record->on_job) record->on_job(*job);
  std::lock_guard lock(record->mutex);
  record->phases.push_back(100 + job->number);
  if (++record->done_jobs == record->wanted_jobs) record->progress.Signal();
  return 1;
}

class JobQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    record.progress.Create(true, false);
    record.refused.Create(true, false);
  }
  // Waits (dispatching events) until the worker has run `count` jobs.
  void AwaitJobs(int count) {
    {
      std::lock_guard lock(record.mutex);
      record.wanted_jobs = count;
      if (record.done_jobs >= count) return;
    }
    ASSERT_EQ(1, PumpWait(&record.progress, 5000)) << "worker did not run the jobs";
  }

  Record record;
  std::atomic<int> deleted{0};
  JobQueue queue;
};

TEST_F(JobQueueTest, JobsRunInPostingOrderBetweenStartAndEndPhases) {
  ASSERT_EQ(1, queue.StartQueue(&Callback, &record));
  for (int n = 1; n <= 3; ++n) ASSERT_EQ(1, queue.Post(new Job(n, &deleted)));
  AwaitJobs(3);
  EXPECT_EQ(1, queue.StopQueue());
  EXPECT_EQ((std::vector<int>{0, 101, 102, 103, 2}), record.phases);
  EXPECT_EQ(3, deleted.load());
  EXPECT_FALSE(queue.IsRunning());
}

TEST_F(JobQueueTest, PostFailsOnceTheWorkerHasEnded) {
  record.start_result = false;  // the worker ends right after phase 0
  ASSERT_EQ(1, queue.StartQueue(&Callback, &record));
  queue.StopQueue();
  Job job(1, nullptr);
  EXPECT_EQ(0, queue.Post(&job));
  EXPECT_EQ(0, queue.Post(nullptr));
  EXPECT_EQ((std::vector<int>{0, 2}), record.phases);
}

TEST_F(JobQueueTest, RefusedItemStaysAtTheFrontUntilTheNextPost) {
  record.refuse_once = {1};
  ASSERT_EQ(1, queue.StartQueue(&Callback, &record));
  ASSERT_EQ(1, queue.Post(new Job(1, &deleted)));
  bool timed_out = false;
  ASSERT_EQ(1, Wait(&record.refused, 5000, &timed_out));
  // Nothing runs until another post wakes the worker; then the refused job goes first.
  ASSERT_EQ(1, queue.Post(new Job(2, &deleted)));
  AwaitJobs(2);
  queue.StopQueue();
  EXPECT_EQ((std::vector<int>{1, 2}), record.Jobs());
  EXPECT_EQ(2, deleted.load());
}

// Receives posted messages on the test's (window) thread.
class Receiver : public QObject {
 public:
  std::vector<unsigned> messages;
  bool event(QEvent* event) override {
    if (event->type() == PostedMessageEvent::EventType()) {
      messages.push_back(static_cast<PostedMessageEvent*>(event)->message());
      return true;
    }
    return QObject::event(event);
  }
};

TEST_F(JobQueueTest, StopLetsTheRunningJobFinishDropsTheRestAndDeliversItsMessage) {
  Receiver receiver;
  auto port = std::make_shared<MessagePort>(&receiver);
  EventObject first_started;
  first_started.Create(true, false);
  std::atomic<bool> release{false};
  record.on_job = [&](Job& job) {
    if (job.number != 1) return;
    first_started.Signal();
    while (!release.load()) std::this_thread::yield();
    port->Post(kMsgApp + 2, 0, 0);
  };
  ASSERT_EQ(1, queue.StartQueue(&Callback, &record));
  for (int n = 1; n <= 3; ++n) ASSERT_EQ(1, queue.Post(new Job(n, &deleted)));
  bool timed_out = false;
  ASSERT_EQ(1, Wait(&first_started, 5000, &timed_out));

  // The job is released by a timer, which only fires if the stop keeps events flowing.
  QTimer::singleShot(20, [&] { release = true; });
  EXPECT_EQ(1, queue.StopQueue());

  EXPECT_EQ((std::vector<int>{1}), record.Jobs());
  EXPECT_EQ(2, record.phases.back());
  EXPECT_EQ(3, deleted.load());
  EXPECT_EQ((std::vector<unsigned>{kMsgApp + 2}), receiver.messages) << "message from the last job not delivered";
  port->Close();
}

// While the application object is being destroyed, the pumping wait gives up at once. A
// queue stopped then (its owner goes with the application) must still wait for the running
// job: deleting the leftovers early freed that job twice.
TEST(JobQueueDeathTest, StopWhileTheApplicationClosesWaitsForTheRunningJob) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static Record record;
        static std::atomic<int> deleted{0};
        record.progress.Create(true, false);
        EventObject started;
        started.Create(true, false);
        record.on_job = [&started](Job&) {
          started.Signal();
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
        };
        struct Owner : QObject {
          JobQueue queue;
          ~Owner() override { queue.StopQueue(); }
        };
        auto* owner = new Owner;
        owner->setParent(QCoreApplication::instance());
        owner->queue.StartQueue(&Callback, &record);
        owner->queue.Post(new Job(1, &deleted));
        owner->queue.Post(new Job(2, &deleted));
        bool timed_out = false;
        if (!Wait(&started, 5000, &timed_out)) std::_Exit(4);
        // What the end of main() does; the owner is destroyed with the application's children.
        QCoreApplication::instance()->~QCoreApplication();
        std::_Exit(deleted.load() == 2 && record.Jobs() == std::vector<int>{1} ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(PumpWaitTest, ZeroLimitDispatchesWaitingEventsAndTimesOut) {
  EventObject never;
  never.Create(false, false);
  Receiver receiver;
  MessagePort port(&receiver);
  port.Post(kMsgApp, 0, 0);
  EXPECT_EQ(0, PumpWait(&never, 0));
  EXPECT_EQ(1u, receiver.messages.size());
  port.Close();
}

TEST(PumpWaitTest, AutoResetEventIsTakenByOneWait) {
  EventObject event;
  event.Create(false, true);
  bool timed_out = false;
  EXPECT_EQ(1, Wait(&event, 0, &timed_out));
  EXPECT_EQ(0, Wait(&event, 10, &timed_out));
  EXPECT_TRUE(timed_out);
}

}  // namespace
}  // namespace quillmar::ui
