// What the update checker needs of the window it works for.
#pragma once

#include <string_view>

#include "text/wide_string.h"

namespace quillmar {

enum class UpdateQuestion : int {
  kUpdate = 0,   // "a newer version exists: update?"
  kRestart = 1,  // "the update is in place: restart now?"
};

// The texts of one question, from the server's answer.
struct UpdateQuestionTexts {
  WideString title;
  WideString text;
  WideString help_url;  // empty: no Help button
};

// The window side of the checker. Hook, Unhook and Cancel are called on the window's
// thread; Ask, OpenFile and RequestClose on the checker's worker thread.
class UpdateOwner {
 public:
  virtual ~UpdateOwner() = default;
  // Hooks the window's questions; false when the window carries the hook already.
  virtual bool Hook() = 0;
  virtual void Unhook() = 0;
  // Shows the question on the window's thread and waits for the answer; true for Yes.
  // No once the window has gone or Cancel was called.
  virtual bool Ask(UpdateQuestion question, const UpdateQuestionTexts& texts) = 0;
  // Makes every open and later question answer No at once.
  virtual void Cancel() = 0;
  // Opens a downloaded file with the desktop's handler for it.
  virtual void OpenFile(std::u16string_view path) = 0;
  // Asks the window to close, as after a restart.
  virtual void RequestClose() = 0;
};

}  // namespace quillmar
