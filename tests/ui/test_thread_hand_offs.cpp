// State shared between threads: events closed while others copy them, the locked list under
// several threads, and messages and calls handed to the window's thread through Qt's queue.
// Each test drives the concurrent path for real, so that a race detector run sees it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ui/event_object.h"
#include "ui/locked_list.h"
#include "ui/message_port.h"
#include "ui/window_messages.h"

namespace quillmar::ui {
namespace {

TEST(ThreadHandOffs, EventsSignalledAndCopiedWhileTheOwnerClosesAndRecreatesThem) {
  EventObject event;
  event.Create(false, false);
  std::atomic<bool> done{false};
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      while (!done.load()) {
        event.Signal();
        if (TryTakeSignal(event.state())) ++taken;
        event.Reset();
        (void)event.IsCreated();
      }
    });
  }
  // Until the other threads have taken signals from states that came and went meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; (i < 2000 || taken.load() < 20) && std::chrono::steady_clock::now() < deadline; ++i) {
    if (i % 2 == 0) {
      event.CloseEvent();
    } else {
      event.Create(i % 4 == 1, false);
    }
    if (i % 64 == 0) std::this_thread::yield();
  }
  event.Create(false, false);
  done = true;
  for (auto& thread : threads) thread.join();
  // The copies held by the other threads kept each state alive: the owner's last word stands.
  EXPECT_TRUE(event.IsCreated());
  EXPECT_GT(taken.load(), 0);
}

struct Numbered : QueueItem {
  explicit Numbered(int number) : number(number) {}
  int number;
};

TEST(ThreadHandOffs, TheLockedListStaysWholeWhileThreadsPushAndTakeItems) {
  LockedList list;
  constexpr int kPerThread = 2000;
  std::atomic<int> removed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&list, t] {
      for (int i = 0; i < kPerThread; ++i) {
        auto* item = new Numbered(t * kPerThread + i);
        if (i % 2 == 0) {
          list.PushNewest(item);
        } else {
          list.PushOldest(item);
        }
      }
    });
  }
  // A consumer as the job queue has one: takes the oldest and removes it, the rest of the
  // list changing around it meanwhile.
  std::thread consumer([&] {
    while (removed.load() < kPerThread) {
      QueueItem* item = list.Oldest();
      if (item == nullptr) {
        std::this_thread::yield();
        continue;
      }
      if (static_cast<Numbered*>(item)->number < 0) ADD_FAILURE();
      if (list.Remove(item)) {
        delete item;
        ++removed;
      }
    }
  });
  for (auto& thread : threads) thread.join();
  consumer.join();
  int left = 0;
  list.Lock();
  for (QueueItem* item = list.Oldest(); item != nullptr; item = list.Newer(item)) ++left;
  list.Unlock();
  EXPECT_EQ(left + removed.load(), 2 * kPerThread);
}

// Receives posted messages and runs sent calls, as a window does.
class Receiver : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() == PostedMessageEvent::EventType()) {
      auto* message = static_cast<PostedMessageEvent*>(event);
      // The payload was written by the posting thread before it posted.
      auto payload =
          std::unique_ptr<std::vector<int>>(reinterpret_cast<std::vector<int>*>(message->lparam()));
      if (payload->size() != message->wparam() || (message->wparam() > 0 && payload->back() != 7)) {
        ++bad_payloads;
      }
      messages.push_back(message->message());
      return true;
    }
    if (event->type() == SentCallEvent::EventType()) {
      static_cast<SentCallEvent*>(event)->Run();
      return true;
    }
    return QObject::event(event);
  }
  std::vector<unsigned> messages;
  int bad_payloads = 0;
};

TEST(ThreadHandOffs, MessagesAndCallsCrossToTheWindowThreadWithWhatTheyCarry) {
  Receiver receiver;
  auto port = std::make_shared<MessagePort>(&receiver);
  constexpr int kCount = 300;
  std::atomic<bool> sender_done{false};
  int answered = 0;
  std::vector<int> written;
  std::thread sender([&] {
    for (int i = 0; i < kCount; ++i) {
      auto* payload = new std::vector<int>(static_cast<std::size_t>(i % 5), 7);
      if (!port->Post(0x8001u, payload->size(), reinterpret_cast<MessageLong>(payload))) delete payload;
      // The call writes the sender's own variable on the window's thread.
      int seen = -1;
      MessageLong result = 0;
      if (port->Send(
              [&seen, i]() -> MessageLong {
                seen = i;
                return i + 1;
              },
              &result) &&
          result == i + 1) {
        ++answered;
        written.push_back(seen);
      }
    }
    sender_done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!sender_done.load() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  sender.join();
  QCoreApplication::processEvents();
  port->Close();
  EXPECT_EQ(answered, kCount);
  ASSERT_EQ(written.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(written[i], i);
  EXPECT_EQ(receiver.messages.size(), static_cast<std::size_t>(kCount));
  EXPECT_EQ(receiver.bad_payloads, 0);
}

}  // namespace
}  // namespace quillmar::ui
