// Events over a mutex and a list of wakers.
#include "ui/event_object.h"

namespace quillmar::ui {

int EventObject::Create(bool manual_reset, bool initially_signalled, const char16_t* /*name*/, bool /*global*/) {
  CloseEvent();
  auto state = std::make_shared<State>();
  state->manual_reset = manual_reset;
  state->signalled = initially_signalled;
  std::lock_guard lock(pointer_mutex_);
  state_ = std::move(state);
  return 1;
}

std::shared_ptr<EventObject::State> EventObject::state() const {
  std::lock_guard lock(pointer_mutex_);
  return state_;
}

int EventObject::Signal() {
  std::shared_ptr<State> state = this->state();
  if (!state) return 0;
  std::lock_guard lock(state->mutex);
  state->signalled = true;
  for (auto& wake : state->wakers) wake();
  return 1;
}

int EventObject::Reset() {
  std::shared_ptr<State> state = this->state();
  if (!state) return 0;
  std::lock_guard lock(state->mutex);
  state->signalled = false;
  return 1;
}

void EventObject::CloseEvent() {
  std::shared_ptr<State> closed;
  {
    std::lock_guard lock(pointer_mutex_);
    closed.swap(state_);
  }
  // The last reference may go here: the state (and the wakers it holds) is released
  // outside the pointer's lock.
}

bool TryTakeSignal(const std::shared_ptr<EventObject::State>& state) {
  if (!state) return false;
  std::lock_guard lock(state->mutex);
  if (!state->signalled) return false;
  if (!state->manual_reset) state->signalled = false;
  return true;
}

}  // namespace quillmar::ui
