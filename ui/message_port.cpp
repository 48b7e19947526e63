// Posting and cross-thread calls into a window through Qt's event queue.
#include "ui/message_port.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

namespace quillmar::ui {

namespace {

// The hand-off of every event between threads (see PostedMessageEvent). Constant-initialised,
// so it exists before any thread does; held only while a few fields are copied.
constinit std::mutex hand_off_mutex;

}  // namespace

PostedMessageEvent::PostedMessageEvent(unsigned message, MessageParam wparam, MessageLong lparam)
    : QEvent(EventType()) {
  // Releasing this mutex here and taking it in the getters orders the sender's earlier writes
  // before the receiver's reads.
  std::lock_guard lock(hand_off_mutex);
  message_ = message;
  wparam_ = wparam;
  lparam_ = lparam;
}

unsigned PostedMessageEvent::message() const {
  std::lock_guard lock(hand_off_mutex);
  return message_;
}

MessageParam PostedMessageEvent::wparam() const {
  std::lock_guard lock(hand_off_mutex);
  return wparam_;
}

MessageLong PostedMessageEvent::lparam() const {
  std::lock_guard lock(hand_off_mutex);
  return lparam_;
}

QEvent::Type PostedMessageEvent::EventType() {
  // The static registers the type once, even when threads race to the first call, so all events of
  // this class share one number.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

QEvent::Type SentCallEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

SentCallEvent::SentCallEvent(std::shared_ptr<State> state) : QEvent(EventType()) {
  std::lock_guard lock(hand_off_mutex);
  state_ = std::move(state);
}

// After Run this changes nothing, because Finish accepts only the first outcome.
SentCallEvent::~SentCallEvent() { Finish(false, 0); }

std::shared_ptr<SentCallEvent::State> SentCallEvent::TakeState() const {
  std::lock_guard lock(hand_off_mutex);
  return state_;
}

void SentCallEvent::Run() {
  const std::shared_ptr<State> state = TakeState();
  std::function<MessageLong()> call;
  {
    std::lock_guard lock(state->mutex);
    // Moved out so that the call runs without the state's lock held.
    call = std::move(state->call);
  }
  MessageLong result = call ? call() : 0;
  Finish(true, result);
}

void SentCallEvent::Finish(bool ran, MessageLong result) {
  const std::shared_ptr<State> state = TakeState();
  std::lock_guard lock(state->mutex);
  if (state->done) return;
  state->done = true;
  state->ran = ran;
  state->result = result;
  state->done_changed.notify_all();
}

bool MessagePort::Post(unsigned message, MessageParam wparam, MessageLong lparam) {
  std::lock_guard lock(mutex_);
  if (!receiver_) return false;
  // The queue takes ownership of the event. Posting under the port's lock keeps Close from
  // clearing the receiver between the check and the post.
  QCoreApplication::postEvent(receiver_, new PostedMessageEvent(message, wparam, lparam));
  return true;
}

bool MessagePort::Send(std::function<MessageLong()> call, MessageLong* result) {
  auto state = std::make_shared<SentCallEvent::State>();
  {
    std::lock_guard state_lock(state->mutex);
    state->call = std::move(call);
  }
  {
    std::unique_lock lock(mutex_);
    if (!receiver_) return false;
    // Waiting here would block the very thread that has to run the call, so it runs directly. The
    // lock is released first because the mutex is not recursive and the call may use this port
    // again.
    if (receiver_->thread() == QThread::currentThread()) {
      lock.unlock();
      MessageLong value = state->call();
      if (result) *result = value;
      return true;
    }
    QCoreApplication::postEvent(receiver_, new SentCallEvent(state));
  }
  // The port's lock is not held while waiting: the window's thread may need it to close.
  std::unique_lock wait_lock(state->mutex);
  // The condition covers a call that finished before the wait began as well as spurious wake-ups.
  // The shared state outlives the event, which may already be deleted.
  state->done_changed.wait(wait_lock, [&] { return state->done; });
  if (result) *result = state->result;
  return state->ran;
}

void MessagePort::Close() {
  std::lock_guard lock(mutex_);
  // Removing the pending calls destroys their events, and each destructor wakes its sender with
  // false. Those destructors never take the port's lock, so holding it here cannot deadlock, and
  // no new call can slip in before the receiver is cleared.
  if (receiver_) QCoreApplication::removePostedEvents(receiver_, SentCallEvent::EventType());
  receiver_ = nullptr;
}

bool MessagePort::IsOpen() const {
  std::lock_guard lock(mutex_);
  return receiver_ != nullptr;
}

}  // namespace quillmar::ui
