// The window side of the update check: its questions on the window's thread, the restart's close request.
#pragma once

#include <QPointer>
#include <QUrl>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "update/update_owner.h"
#include "ui/message_port.h"
#include "ui/question_box.h"
#include "ui/subclass_record.h"

class QEvent;
class QWidget;

namespace quillmar {

// The checker's worker posts the registered message "_C_AutoUpdate" to the window and
// waits; the hook on the window (subclass tag 0x61757570) shows the question without a
// nested event loop and hands the answer back. Closing the window cancels an open
// question, which then answers No, so the worker never waits on a window that is going.
class UpdatePrompt : public UpdateOwner {
 public:
  using UrlOpener = std::function<void(const QUrl&)>;

  // `open_url` opens help pages and downloaded files; by default the desktop's handler.
  UpdatePrompt(QWidget* window, std::shared_ptr<ui::MessagePort> port, UrlOpener open_url = {});
  ~UpdatePrompt() override;

  bool Hook() override;
  void Unhook() override;
  bool Ask(UpdateQuestion question, const UpdateQuestionTexts& texts) override;
  void Cancel() override;
  void OpenFile(std::u16string_view path) override;
  void RequestClose() override;

  // The question on the screen, if any.
  ui::QuestionBox* question_box() const { return box_; }

 private:
  // What the worker asks of the window, as the message's wParam.
  enum Request : ui::MessageParam { kAskUpdate = 0, kAskRestart = 1, kOpenFile = 2, kClose = 3 };

  static int OnWindowEvent(QWidget* window, QEvent* event, void* user);
  void ShowQuestion(UpdateQuestion question);
  void OpenHelp();
  void Answer(bool yes);

  QWidget* window_;
  std::shared_ptr<ui::MessagePort> port_;
  UrlOpener open_url_;
  const unsigned message_;
  ui::SubclassRecord hook_{ui::kTagUpdateWatch};
  QPointer<ui::QuestionBox> box_;

  std::mutex mutex_;
  std::condition_variable answered_;
  bool cancelled_ = false;
  bool hooked_ = false;
  std::optional<bool> answer_;
  UpdateQuestionTexts texts_;
  WideString file_to_open_;
};

}  // namespace quillmar
