// A control message sent to a control's hooks, with room for the answer.
#pragma once

#include <QEvent>

#include "ui/window_messages.h"

namespace quillmar::ui {

// Hooks (subclass records) that understand the message answer it by setting
// `result` and accepting the event.
class ControlMessageEvent : public QEvent {
 public:
  static QEvent::Type EventType();
  ControlMessageEvent(unsigned message, MessageParam wparam, MessageLong lparam)
      : QEvent(EventType()), message(message), wparam(wparam), lparam(lparam) {
    setAccepted(false);
  }
  const unsigned message;
  const MessageParam wparam;
  const MessageLong lparam;
  MessageLong result = 0;
};

}  // namespace quillmar::ui
