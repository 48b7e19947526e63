// A Yes/No question with the question icon, owned by a window, with an optional Help button that leaves it
// open.
#pragma once

#include <QDialog>
#include <functional>

class QDialogButtonBox;

namespace quillmar::ui {

// Unlike a standard message box, Help does not answer the question: it calls `on_help`
// and the box stays on the screen. The result is QDialog::Accepted for Yes and
// QDialog::Rejected for No, Escape and closing.
class QuestionBox : public QDialog {
 public:
  QuestionBox(QWidget* owner, const QString& title, const QString& text, std::function<void()> on_help = {});

  QDialogButtonBox* buttons() const { return buttons_; }

 private:
  QDialogButtonBox* buttons_;
};

}  // namespace quillmar::ui
