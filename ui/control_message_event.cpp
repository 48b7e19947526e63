// Registration of the control message event type.
#include "ui/control_message_event.h"

namespace quillmar::ui {

QEvent::Type ControlMessageEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace quillmar::ui
