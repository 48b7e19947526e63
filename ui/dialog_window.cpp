// Qt events of a dialog window routed to its dialog object.
#include "ui/dialog_window.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QTimerEvent>
#include <QWindow>

#include "ui/dialog.h"
#include "ui/message_port.h"

namespace quillmar::ui {

// Hands the window's user actions, posted messages, size changes and timers to the owning Dialog
// instead of acting on them here. Escape and the close box therefore do not end the modal run by
// themselves; that goes through EndModal. Handlers use owner_ without a check, so the Dialog must
// outlive event delivery.
DialogWindow::DialogWindow(Dialog* owner, QWidget* parent) : QDialog(parent), owner_(owner) {}

DialogWindow::~DialogWindow() = default;

// Calls done directly because accept and reject are overridden to issue commands and would not
// close the window.
void DialogWindow::EndModal(int result) { QDialog::done(result); }

// Escape, and anything else that would reject the dialog, is the Cancel command.
void DialogWindow::reject() { owner_->OnCommand(kIdCancel, kNotifyClicked); }

void DialogWindow::accept() { owner_->OnCommand(kIdOk, kNotifyClicked); }

void DialogWindow::setVisible(bool visible) {
  // Swallows one show request and clears both markers, so the next show goes through.
  if (visible && suppress_show_) {
    suppress_show_ = false;
    owner_->flags_ &= ~kDialogStartHidden;
    return;
  }
  QDialog::setVisible(visible);
}

bool DialogWindow::event(QEvent* event) {
  if (event->type() == PostedMessageEvent::EventType()) {
    auto* message = static_cast<PostedMessageEvent*>(event);
    owner_->OnMessage(message->message(), message->wparam(), message->lparam());
    return true;
  }
  if (event->type() == SentCallEvent::EventType()) {
    static_cast<SentCallEvent*>(event)->Run();
    return true;
  }
  return QDialog::event(event);
}

// The close box asks the dialog object, which decides through CanClose.
void DialogWindow::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps Qt from closing the window before the owner has decided.
  event->ignore();
  owner_->OnCloseRequest();
}

void DialogWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Minimized is tested first, so a window that is also maximized reports kSizeMinimized.
  MessageParam kind = isMinimized() ? kSizeMinimized : isMaximized() ? kSizeMaximized : kSizeRestored;
  owner_->OnMessage(kMsgSize, kind, PackSize(event->size().width(), event->size().height()));
}

void DialogWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  WatchScreen();
  owner_->CheckDpi();
}

void DialogWindow::timerEvent(QTimerEvent* event) { owner_->DeliverTimer(event->timerId()); }

void DialogWindow::WatchScreen() {
  // Without a native handle the flag stays unset, so a later show tries again; once set, it
  // prevents duplicate connections.
  if (watching_screen_ || !windowHandle()) return;
  watching_screen_ = true;
  connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* screen) {
    if (screen) connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { owner_->CheckDpi(); });
    owner_->CheckDpi();
  });
  if (QScreen* screen = windowHandle()->screen())
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { owner_->CheckDpi(); });
}

}  // namespace quillmar::ui
