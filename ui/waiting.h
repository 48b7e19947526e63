// Waiting for events: plainly, or while the calling thread keeps dispatching its Qt events.
#pragma once

#include "ui/event_object.h"

namespace quillmar::ui {

inline constexpr int kWaitForever = -1;

// 1 when an event was signalled; 0 on time-out (`timed_out` set) or when no event exists.
int Wait(const EventObject* event, int milliseconds, bool* timed_out, const EventObject* second = nullptr);

// Waits while dispatching the calling thread's events (windows stay responsive and
// posted messages arrive). 1 when an event was signalled; 0 on time-out, when no event
// exists, or when the application is quitting.
int PumpWait(const EventObject* event, int milliseconds, const EventObject* second = nullptr);

}  // namespace quillmar::ui
