// Events over a mutex and a list of wakers.
#include "ui/event_object.h"

namespace quillmar::ui {

int EventObject::Create(bool manual_reset, bool initially_signalled, const char16_t* /*name*/, bool /*global*/) {
  CloseEvent();
  auto state = std::make_shared<State>();
  state->manual_reset = manual_reset;
  state->signalled = initially_signalled;
  state_ = std::move(state);
  return 1;
}

int EventObject::Signal() {
  std::shared_ptr<State> state = state_;
  if (!state) return 0;
  std::lock_guard lock(state->mutex);
  state->signalled = true;
  for (auto& wake : state->wakers) wake();
  return 1;
}

int EventObject::Reset() {
  std::shared_ptr<State> state = state_;
  if (!state) return 0;
  std::lock_guard lock(state->mutex);
  state->signalled = false;
  return 1;
}

void EventObject::CloseEvent() { state_.reset(); }

bool TryTakeSignal(const std::shared_ptr<EventObject::State>& state) {
  if (!state) return false;
  std::lock_guard lock(state->mutex);
  if (!state->signalled) return false;
  if (!state->manual_reset) state->signalled = false;
  return true;
}

}  // namespace quillmar::ui
