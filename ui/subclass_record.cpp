// Event filters standing in for replaced window procedures, one per tag and widget.
#include "ui/subclass_record.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace quillmar::ui {

// Routes a widget's events to a callback through an event filter, with a dynamic property on the
// widget pointing back to the record. Attach sets up both, Forward checks the property before
// calling back, and Detach removes both. The filter has no parent, so the record owns it and
// deletes it.
class SubclassRecord::Filter : public QObject {
 public:
  explicit Filter(SubclassRecord* record) : record_(record) {}
  bool eventFilter(QObject* watched, QEvent* event) override { return record_->Forward(watched, event); }

 private:
  SubclassRecord* record_;
};

SubclassRecord::SubclassRecord(std::uint32_t tag) : tag_(tag) {}

SubclassRecord::~SubclassRecord() { Detach(); }

QByteArray SubclassRecord::PropertyName(std::uint32_t tag) {
  // The tag is padded to eight upper-case hex digits, so 0x1A ends the name with "0000001A".
  return QByteArray("_C_SubClassing_Property_") + QByteArray::number(tag, 16).toUpper().rightJustified(8, '0');
}

SubclassRecord* SubclassRecord::Find(const QWidget* window, std::uint32_t tag) {
  if (!window) return nullptr;
  QVariant value = window->property(PropertyName(tag).constData());
  return value.isValid() ? static_cast<SubclassRecord*>(value.value<void*>()) : nullptr;
}

int SubclassRecord::Attach(QWidget* window, SubclassCallback callback, void* user) {
  // A record serves one widget at a time. Even after its widget is destroyed, filter_ stays set
  // and Detach must run before the next Attach.
  if (!window || filter_ || Find(window, tag_)) return 0;
  window_ = window;
  callback_ = callback;
  user_ = user;
  filter_ = new Filter(this);
  window->installEventFilter(filter_);
  window->setProperty(PropertyName(tag_).constData(), QVariant::fromValue(static_cast<void*>(this)));
  return 1;
}

int SubclassRecord::Detach() {
  if (!filter_) return 0;
  // The widget may already be gone when its owner is destroyed after it.
  QWidget* window = window_.data();
  if (window) {
    window->removeEventFilter(filter_);
    // Setting an invalid QVariant removes a dynamic property, which frees the tag for another
    // record.
    if (Find(window, tag_) == this) window->setProperty(PropertyName(tag_).constData(), QVariant());
  }
  delete filter_;
  filter_ = nullptr;
  window_ = nullptr;
  return 1;
}

int SubclassRecord::CallPrevious(QWidget* window, QEvent* event) const {
  // Calling event() directly skips the event filters, so a callback can use this without being
  // entered again for the same event.
  if (!Find(window, tag_)) return 0;
  // QObject::event is public; the virtual call reaches the widget's own handler.
  static_cast<QObject*>(window)->event(event);
  return 1;
}

bool SubclassRecord::Forward(QObject* watched, QEvent* event) {
  auto* window = qobject_cast<QWidget*>(watched);
  SubclassRecord* record = Find(window, tag_);
  if (record != this || !callback_) return false;
  return callback_(window, event, user_) == 1;
}

}  // namespace quillmar::ui
