// Posting and cross-thread calls into a window through Qt's event queue.
#include "ui/message_port.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

namespace quillmar::ui {

QEvent::Type PostedMessageEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

QEvent::Type SentCallEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

SentCallEvent::~SentCallEvent() { Finish(false, 0); }

void SentCallEvent::Run() {
  MessageLong result = state_->call ? state_->call() : 0;
  Finish(true, result);
}

void SentCallEvent::Finish(bool ran, MessageLong result) {
  std::lock_guard lock(state_->mutex);
  if (state_->done) return;
  state_->done = true;
  state_->ran = ran;
  state_->result = result;
  state_->done_changed.notify_all();
}

bool MessagePort::Post(unsigned message, MessageParam wparam, MessageLong lparam) {
  std::lock_guard lock(mutex_);
  if (!receiver_) return false;
  QCoreApplication::postEvent(receiver_, new PostedMessageEvent(message, wparam, lparam));
  return true;
}

bool MessagePort::Send(std::function<MessageLong()> call, MessageLong* result) {
  auto state = std::make_shared<SentCallEvent::State>();
  state->call = std::move(call);
  {
    std::unique_lock lock(mutex_);
    if (!receiver_) return false;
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
  state->done_changed.wait(wait_lock, [&] { return state->done; });
  if (result) *result = state->result;
  return state->ran;
}

void MessagePort::Close() {
  std::lock_guard lock(mutex_);
  if (receiver_) QCoreApplication::removePostedEvents(receiver_, SentCallEvent::EventType());
  receiver_ = nullptr;
}

bool MessagePort::IsOpen() const {
  std::lock_guard lock(mutex_);
  return receiver_ != nullptr;
}

}  // namespace quillmar::ui
