// Update questions shown on the window's thread while the checker's worker waits for the answer.
#include "viewer/update_prompt.h"

#include <QDesktopServices>
#include <QWidget>

#include "text/qt_text.h"
#include "ui/registered_messages.h"

namespace quillmar {

UpdatePrompt::UpdatePrompt(QWidget* window, std::shared_ptr<ui::MessagePort> port, UrlOpener open_url)
    : window_(window),
      port_(std::move(port)),
      open_url_(open_url ? std::move(open_url) : [](const QUrl& url) { QDesktopServices::openUrl(url); }),
      message_(ui::RegisterMessage(u"_C_AutoUpdate")) {}

UpdatePrompt::~UpdatePrompt() {
  Cancel();
  Unhook();
}

bool UpdatePrompt::Hook() {
  const bool hooked = hook_.Attach(window_, &UpdatePrompt::OnWindowEvent, this) == 1;
  std::lock_guard lock(mutex_);
  cancelled_ = false;
  hooked_ = hooked;
  return hooked;
}

void UpdatePrompt::Unhook() {
  {
    std::lock_guard lock(mutex_);
    hooked_ = false;
  }
  hook_.Detach();
}

bool UpdatePrompt::Ask(UpdateQuestion question, const UpdateQuestionTexts& texts) {
  std::unique_lock lock(mutex_);
  if (cancelled_ || !hooked_) return false;
  texts_ = texts;
  answer_.reset();
  if (!port_->Post(message_, static_cast<ui::MessageParam>(question), 0)) return false;
  answered_.wait(lock, [this] { return cancelled_ || answer_.has_value(); });
  return !cancelled_ && answer_.value_or(false);
}

void UpdatePrompt::Cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  answered_.notify_all();
  if (box_) {
    box_->disconnect(window_);
    box_->reject();
    box_->deleteLater();
  }
}

void UpdatePrompt::OpenFile(std::u16string_view path) {
  {
    std::lock_guard lock(mutex_);
    file_to_open_ = WideString(path);
  }
  port_->Post(message_, kOpenFile, 0);
}

void UpdatePrompt::RequestClose() {
  port_->Post(message_, kClose, 0);
}

int UpdatePrompt::OnWindowEvent(QWidget* window, QEvent* event, void* user) {
  auto* self = static_cast<UpdatePrompt*>(user);
  if (event->type() != ui::PostedMessageEvent::EventType()) return 0;
  const auto* message = static_cast<const ui::PostedMessageEvent*>(event);
  if (message->message() != self->message_) return 0;
  switch (message->wparam()) {
    case kAskUpdate:
    case kAskRestart:
      self->ShowQuestion(static_cast<UpdateQuestion>(message->wparam()));
      break;
    case kOpenFile: {
      WideString path;
      {
        std::lock_guard lock(self->mutex_);
        path = self->file_to_open_;
      }
      self->open_url_(QUrl::fromLocalFile(ToQString(path.view())));
      break;
    }
    case kClose:
      window->close();
      break;
    default:
      break;
  }
  return 1;
}

void UpdatePrompt::ShowQuestion(UpdateQuestion question) {
  UpdateQuestionTexts texts;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    texts = texts_;
  }
  const bool with_help = question == UpdateQuestion::kUpdate && !texts.help_url.IsEmpty();
  box_ = new ui::QuestionBox(
      window_, ToQString(texts.title.view()), ToQString(texts.text.view()),
      with_help ? std::function<void()>([this] { OpenHelp(); }) : std::function<void()>());
  box_->setAttribute(Qt::WA_DeleteOnClose);
  box_->setWindowModality(Qt::WindowModal);
  QObject::connect(box_, &QDialog::finished, window_,
                   [this](int result) { Answer(result == QDialog::Accepted); });
  box_->open();
}

void UpdatePrompt::OpenHelp() {
  WideString help;
  {
    std::lock_guard lock(mutex_);
    help = texts_.help_url;
  }
  // The address comes from the network: only a web page is opened, never a local file
  // or another program's scheme.
  const QUrl url(ToQString(help.view()));
  if (url.isValid() && (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http"))) {
    open_url_(url);
  }
}

void UpdatePrompt::Answer(bool yes) {
  {
    std::lock_guard lock(mutex_);
    answer_ = yes;
  }
  answered_.notify_all();
}

}  // namespace quillmar
