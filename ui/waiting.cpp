// Plain and event-dispatching waits on one or two events.
#include "ui/waiting.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <chrono>

namespace quillmar::ui {

namespace {

using Clock = std::chrono::steady_clock;

// Registers a waker on up to two events for the lifetime of the scope.
class WakerScope {
 public:
  // The same callback goes on each event that exists. The entry keeps a shared pointer, so the
  // state outlives the scope even if its event object is destroyed during the wait.
  WakerScope(std::shared_ptr<EventObject::State> first, std::shared_ptr<EventObject::State> second,
             std::function<void()> wake) {
    for (auto& state : {first, second}) {
      if (!state) continue;
      std::lock_guard lock(state->mutex);
      state->wakers.push_front(wake);
      entries_.push_back({state, state->wakers.begin()});
    }
  }
  ~WakerScope() {
    // Each list is changed under its own state's mutex, because other threads may be adding or
    // removing their wakers on the same event.
    for (auto& [state, where] : entries_) {
      std::lock_guard lock(state->mutex);
      state->wakers.erase(where);
    }
  }

 private:
  // List iterators stay valid while other waits insert or erase, so each scope can remove exactly
  // its own entry.
  std::vector<std::pair<std::shared_ptr<EventObject::State>, std::list<std::function<void()>>::iterator>> entries_;
};

std::shared_ptr<EventObject::State> StateOf(const EventObject* event) {
  return event ? event->state() : nullptr;
}

}  // namespace

int Wait(const EventObject* event, int milliseconds, bool* timed_out, const EventObject* second) {
  if (timed_out) *timed_out = false;
  auto first_state = StateOf(event);
  auto second_state = StateOf(second);
  if (!first_state && !second_state) return 0;

  std::mutex mutex;
  std::condition_variable woken;
  bool flag = false;
  // The flag remembers a signal that arrives between a failed try and the start of the sleep; the
  // predicate then finds it set and the wait returns at once.
  WakerScope scope(first_state, second_state, [&] {
    std::lock_guard lock(mutex);
    flag = true;
    woken.notify_all();
  });
  // The deadline is fixed once, so a wake-up whose signal another thread took first does not
  // lengthen the wait.
  auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
  for (;;) {
    // The first event has precedence, and the short circuit leaves the second one's signal untaken
    // when the first succeeds.
    if (TryTakeSignal(first_state) || TryTakeSignal(second_state)) return 1;
    std::unique_lock lock(mutex);
    if (milliseconds < 0) {
      woken.wait(lock, [&] { return flag; });
    } else if (!woken.wait_until(lock, deadline, [&] { return flag; })) {
      // The local mutex, which the waker also locks, is released before the event states are
      // tried. This last try lets a signal that came right at the limit count as success.
      lock.unlock();
      if (TryTakeSignal(first_state) || TryTakeSignal(second_state)) return 1;
      if (timed_out) *timed_out = true;
      return 0;
    }
    flag = false;
  }
}

int PumpWait(const EventObject* event, int milliseconds, const EventObject* second) {
  auto first_state = StateOf(event);
  auto second_state = StateOf(second);
  if (!first_state && !second_state) return 0;

  // A signal wakes this thread's event dispatcher, which is then found sleeping or about to.
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
  WakerScope scope(first_state, second_state, [dispatcher] {
    if (dispatcher) dispatcher->wakeUp();
  });
  auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
  // The timer is connected to nothing: its expiry only ends the blocking processEvents below, so
  // that the deadline is checked even when no other event comes.
  QTimer deadline_timer;
  deadline_timer.setSingleShot(true);
  if (milliseconds >= 0) deadline_timer.start(milliseconds);

  for (;;) {
    // A limit of 0 ends here on the first pass, after one round of events and one try.
    if (milliseconds >= 0 && Clock::now() >= deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      return TryTakeSignal(first_state) || TryTakeSignal(second_state) ? 1 : 0;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (QCoreApplication::closingDown()) return 0;
    if (TryTakeSignal(first_state) || TryTakeSignal(second_state)) return 1;
    // A thread without a dispatcher cannot be woken through one, so the plain wait takes over,
    // counting the full limit from its own start.
    if (!dispatcher) {
      bool timed_out = false;
      return Wait(event, milliseconds, &timed_out, second);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (TryTakeSignal(first_state) || TryTakeSignal(second_state)) return 1;
  }
}

}  // namespace quillmar::ui
