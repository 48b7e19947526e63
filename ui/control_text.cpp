// Text of labels, buttons, edit fields and combo boxes behind one pair of functions.
#include "ui/control_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

namespace quillmar::ui {

// Gives reading and setting a control's text one path each: a ControlTextEvent goes to the control
// first, and if a hook accepts it, the hook's answer stands. Otherwise the widget's class decides
// which Qt property is used, with the window title as the last resort. Both functions send the
// event synchronously, so they belong on the control's thread.
QEvent::Type ControlTextEvent::EventType() {
  // Each call of registerEventType reserves a new number, so the first one is kept for the life of
  // the process.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// An empty result can mean an empty text, a null control or a kind without text.
QString ControlText(QWidget* control) {
  if (!control) return QString();
  ControlTextEvent event(ControlTextEvent::Operation::kGet, QString());
  QCoreApplication::sendEvent(control, &event);
  if (event.isAccepted()) return event.text;
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText();
  if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title();
  if (auto* text = qobject_cast<QPlainTextEdit*>(control)) return text->toPlainText();
  if (control->isWindow()) return control->windowTitle();
  return QString();
}

bool SetControlText(QWidget* control, const QString& text) {
  if (!control) return false;
  ControlTextEvent event(ControlTextEvent::Operation::kSet, text);
  QCoreApplication::sendEvent(control, &event);
  if (event.isAccepted()) return true;
  if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    // A drop-down list shows only its items: its text follows the item of that text.
    if (combo->isEditable()) {
      combo->setEditText(text);
    } else {
      // MatchFixedString compares the whole text without regard to case, so "motor" selects
      // "Motor". Without a match the current choice stays and the caller gets false.
      int index = combo->findText(text, Qt::MatchFixedString);
      if (index < 0) return false;
      combo->setCurrentIndex(index);
    }
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(text);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
    plain->setPlainText(text);
  } else if (control->isWindow()) {
    control->setWindowTitle(text);
  } else {
    return false;
  }
  return true;
}

}  // namespace quillmar::ui
