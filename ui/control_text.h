// Reading and setting the text of any control, with a hook for controls that keep their own text.
#pragma once

#include <QEvent>
#include <QString>

class QWidget;

namespace quillmar::ui {

// Sent to a control before its text is read or set. A hook (subclass record) that
// keeps the control's text itself answers it and accepts the event; otherwise the
// text of the widget kind is used.
class ControlTextEvent : public QEvent {
 public:
  enum class Operation { kGet, kSet };
  static QEvent::Type EventType();
  ControlTextEvent(Operation operation, QString text)
      : QEvent(EventType()), operation(operation), text(std::move(text)) {
    setAccepted(false);
  }
  const Operation operation;
  QString text;  // in: the new text (kSet); out: the control's text (kGet)
};

QString ControlText(QWidget* control);
// False when the control has no text of its own (list views, group of items).
bool SetControlText(QWidget* control, const QString& text);

}  // namespace quillmar::ui
