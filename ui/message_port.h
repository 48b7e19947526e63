// The thread-safe way into a window: posted messages and blocking calls from other threads.
#pragma once

#include <QEvent>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "ui/window_messages.h"

class QObject;

namespace quillmar::ui {

// A message posted to a window; delivered on the window's thread in posting order.
//
// Events cross threads through Qt's queue, whose locks a race detector cannot see; the
// values (and whatever the sender wrote before posting, such as data an lparam points to)
// are therefore handed over under one mutex of our own: taken where the event is filled
// and again where it is read.
class PostedMessageEvent : public QEvent {
 public:
  static QEvent::Type EventType();
  PostedMessageEvent(unsigned message, MessageParam wparam, MessageLong lparam);
  unsigned message() const;
  MessageParam wparam() const;
  MessageLong lparam() const;

 private:
  unsigned message_ = 0;
  MessageParam wparam_ = 0;
  MessageLong lparam_ = 0;
};

// A call waiting to be run on the window's thread. Destroying the event without
// running it (the window went away) releases the waiting caller with result 0.
class SentCallEvent : public QEvent {
 public:
  struct State {
    std::function<MessageLong()> call;
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    bool ran = false;
    MessageLong result = 0;
  };
  static QEvent::Type EventType();
  // The state (the call included) is handed to the window's thread under the same mutex as
  // posted messages.
  explicit SentCallEvent(std::shared_ptr<State> state);
  ~SentCallEvent() override;
  void Run();

 private:
  std::shared_ptr<State> TakeState() const;
  void Finish(bool ran, MessageLong result);
  std::shared_ptr<State> state_;
};

// Shared between a window (which owns the receiver) and the threads that talk to it.
// Closing the port when the window goes away makes later posts and sends fail
// instead of reaching a destroyed object.
class MessagePort {
 public:
  explicit MessagePort(QObject* receiver) : receiver_(receiver) {}

  // Any thread: queues the message for the receiver; false when the port is closed.
  bool Post(unsigned message, MessageParam wparam, MessageLong lparam);
  // Any thread: runs `call` on the receiver's thread and waits for it; the receiver's
  // thread must keep dispatching events meanwhile. On the receiver's own thread the call
  // runs at once. False when the port is closed or the window went away before the call ran.
  bool Send(std::function<MessageLong()> call, MessageLong* result);
  // The receiver's thread, when the window goes away.
  void Close();
  bool IsOpen() const;

 private:
  mutable std::mutex mutex_;
  QObject* receiver_;
};

}  // namespace quillmar::ui
