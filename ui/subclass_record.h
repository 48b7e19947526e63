// Hooks the events of an existing widget for one purpose, named by a 32-bit tag.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <cstdint>

class QEvent;
class QObject;

namespace quillmar::ui {

// Tags in use: each purpose has its own, so one widget can carry several records.
inline constexpr std::uint32_t kTagListView = 0x6C697331;
inline constexpr std::uint32_t kTagReportEditor = 0x6C697332;
inline constexpr std::uint32_t kTagReportComboEdit = 0x6C697333;
inline constexpr std::uint32_t kTagHyperlink = 0x6C696E6B;
inline constexpr std::uint32_t kTagUpdateWatch = 0x61757570;

// Returns 1 when the event was handled (it then goes no further), 0 to pass it on to
// the widget's own handling.
using SubclassCallback = int (*)(QWidget* window, QEvent* event, void* user);

// The record is an event filter on the widget and is announced on the widget as a
// dynamic property "_C_SubClassing_Property_%08X" of the tag; the property is how a
// second record with the same tag is refused.
class SubclassRecord {
 public:
  explicit SubclassRecord(std::uint32_t tag);
  ~SubclassRecord();
  SubclassRecord(const SubclassRecord&) = delete;
  SubclassRecord& operator=(const SubclassRecord&) = delete;

  static QByteArray PropertyName(std::uint32_t tag);
  // The record of `tag` attached to `window`, or none.
  static SubclassRecord* Find(const QWidget* window, std::uint32_t tag);

  // 0 when the widget already carries a record of this tag (or is absent); otherwise 1.
  int Attach(QWidget* window, SubclassCallback callback, void* user);
  // 1 when a hook was removed; 0 when none was in place.
  int Detach();
  // Lets the widget handle the event itself, past every filter; 0 when the widget
  // carries no record of this tag.
  int CallPrevious(QWidget* window, QEvent* event) const;

  std::uint32_t tag() const { return tag_; }
  QWidget* window() const { return window_; }
  void* user() const { return user_; }

 private:
  class Filter;
  bool Forward(QObject* watched, QEvent* event);

  std::uint32_t tag_;
  QPointer<QWidget> window_;  // the widget may be destroyed before the record
  SubclassCallback callback_ = nullptr;
  void* user_ = nullptr;
  Filter* filter_ = nullptr;
};

}  // namespace quillmar::ui
