// The question box: icon, text and the Yes, No and Help buttons.
#include "ui/question_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace quillmar::ui {

// Builds the whole dialog in its constructor: the icon and the text sit in a row above the button
// box, whose accepted and rejected signals end the dialog while its help signal only runs the
// caller's callback.
QuestionBox::QuestionBox(QWidget* owner, const QString& title, const QString& text,
                         std::function<void()> on_help)
    : QDialog(owner), buttons_(new QDialogButtonBox(this)) {
  setWindowTitle(title);
  auto* icon = new QLabel(this);
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(size, size));
  icon->setAlignment(Qt::AlignTop);
  auto* label = new QLabel(text, this);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);  // the text comes from the server: no markup, no links

  QDialogButtonBox::StandardButtons standard = QDialogButtonBox::Yes | QDialogButtonBox::No;
  if (on_help) standard |= QDialogButtonBox::Help;
  buttons_->setStandardButtons(standard);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The callback is moved away here, after the test that adds the button, so nothing below may
  // test or call it.
  if (on_help) connect(buttons_, &QDialogButtonBox::helpRequested, this, std::move(on_help));

  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  // The stretch of 1 hands the spare width to the text.
  row->addWidget(label, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons_);
}

}  // namespace quillmar::ui
