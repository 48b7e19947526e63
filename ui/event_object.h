// An event that threads wait for: manual or automatic reset, shareable with waiters.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace quillmar::ui {

class EventObject {
 public:
  // What waiters hold on to: closing the event while someone waits stays safe.
  struct State {
    std::mutex mutex;
    bool manual_reset = false;
    bool signalled = false;
    // Called under the mutex whenever the event becomes signalled.
    std::list<std::function<void()>> wakers;
  };

  EventObject() = default;
  virtual ~EventObject() { CloseEvent(); }
  EventObject(const EventObject&) = delete;
  EventObject& operator=(const EventObject&) = delete;

  // 1 when the event exists; a previous event is closed first. Names only label the
  // event. `global` belongs to the toolkit's interface, where it makes a named event
  // visible system-wide; events are private to the process here (and the program's own
  // events are all unnamed), so nothing passes it and it changes nothing.
  int Create(bool manual_reset, bool initially_signalled, const char16_t* name = nullptr, bool global = false);
  int Signal();
  int Reset();
  void CloseEvent();
  bool IsCreated() const { return state() != nullptr; }
  // A copy that stays valid whatever another thread does to the event meanwhile.
  std::shared_ptr<State> state() const;

 private:
  // Guards the pointer itself: threads copy it while the owner may close or re-create the
  // event; the state behind it has its own mutex.
  mutable std::mutex pointer_mutex_;
  std::shared_ptr<State> state_;
};

// Takes the signal without waiting (an automatic-reset event is reset by it); false when
// the event is not signalled or not created.
bool TryTakeSignal(const std::shared_ptr<EventObject::State>& state);

}  // namespace quillmar::ui
