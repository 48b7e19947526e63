// Main window: what the status line says, refusals that stay until the user acts, request
// fields that do not read whole, and where a search looked.
#include "viewer/main_window_feedback.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeView>
#include <QWidget>
#include <string>

#include "core/options_choices.h"
#include "core/request_number_list.h"
#include "resources/string_table.h"
#include "text/qt_text.h"
#include "viewer/main_window.h"
#include "viewer/main_window_layout.h"

namespace quillmar {
namespace {

class WindowEventWatch final : public QObject {
 public:
  WindowEventWatch(QWidget* window, std::function<void()> on_user_action)
      : window_(window), on_user_action_(std::move(on_user_action)) {
    qApp->installEventFilter(this);
  }
  ~WindowEventWatch() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != window_) return false;
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      // A cell editor or an open list takes Escape before the window sees it; what reaches
      // the window would close it, and closing stays with the close box and the window menu.
      if (watched == window_) return true;
    }
    on_user_action_();
    return false;
  }

 private:
  QWidget* window_;
  std::function<void()> on_user_action_;
};

// A field's text as the status line names it: its first 40 characters.
WideString Quoted(std::u16string_view text) {
  constexpr std::size_t kShownCharacters = 40;
  WideString shown(text.substr(0, kShownCharacters));
  if (text.size() > kShownCharacters) shown.Append(u"...");
  return shown;
}

}  // namespace

WideString GroupedNumber(std::uint32_t number) {
  const std::u16string digits = WideString::FromUtf8Text(std::to_string(number)).str();
  std::u16string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(u' ');
    grouped.push_back(digits[i]);
  }
  return WideString(grouped);
}

std::unique_ptr<QObject> MakeWindowEventWatch(QWidget* window, std::function<void()> on_user_action) {
  return std::make_unique<WindowEventWatch>(window, std::move(on_user_action));
}

void MainWindow::ShowRefusal(const StatusMessage& why) {
  refusal_ = why;
  SetTimer(kRefusalTimer, kRefusalMilliseconds);
  RenderStatus();
}

void MainWindow::OnUserAction() {
  if (refusal_) ExpireRefusal();
}

void MainWindow::ExpireRefusal() {
  KillTimer(kRefusalTimer);
  if (!refusal_) return;
  refusal_.reset();
  RenderStatus();
}

void MainWindow::RenderStatus() {
  if (shut_down_) return;
  WideString message_text;
  const auto add = [&message_text](std::u16string_view part) {
    message_text.Append(u" - ");
    message_text.Append(part);
  };
  bool error = false;
  if (refusal_) add(texts_.FormatText(refusal_->text_id, refusal_->first, refusal_->second));
  if (last_message_ && last_message_ != refusal_) {
    add(texts_.FormatText(last_message_->text_id, last_message_->first, last_message_->second));
    // The first question after a failure is why: the first failed row of the cycle says it.
    WideString reason;
    if (last_message_->text_id == kTextCannotRead) reason = table_.FirstFailure();
    if (last_message_->text_id == kTextCannotWrite) reason = FailedWriteReason();
    if (!reason.IsEmpty()) add(reason.view());
  }
  error = refusal_ || last_message_;
  for (const WideString* notice : {&search_notice_, &field_notice_}) {
    if (notice->IsEmpty()) continue;
    add(notice->view());
    error = true;
  }
  if (!device_notice_.IsEmpty()) {
    add(device_notice_.view());
    error = error || device_notice_error_;
  }
  if (!progress_notice_.IsEmpty()) add(progress_notice_.view());
  bool cut = false;
  {
    std::lock_guard lock(request_.lock());
    cut = request_.truncated();
  }
  // The user asked for more than one request reads; say so, or the missing rows look like a fault.
  if (cut) add(texts_.FormatText(kTextRequestCut, Request::kMaxEntries));
  status_icons_.Show(error ? ui::StatusIcons::Shown::kError : ui::StatusIcons::Shown::kNormal);
  SetItemText(kIdStatusText, texts_.FormatText(kTextStatistics, request_.reads_succeeded.load(),
                                               request_.reads_failed.load(), request_.writes_succeeded.load(),
                                               request_.writes_failed.load(), message_text));
}

void MainWindow::CheckRequestFields(const RequestFields& fields) {
  struct Field {
    int id;
    unsigned label;
    const WideString* text;
    bool whole;   // false: only whether it gives a number at all (the service names its code first)
    bool needed;  // an empty field gives no entry
  };
  const Field epath_fields[] = {
      {kIdService, kTextService, &fields.service, false, true},
      {kIdClass, kTextClass, &fields.class_text, true, true},
      {kIdInstance, kTextInstance, &fields.instance, true, true},
      {kIdAttribute, kTextAttribute, &fields.attribute, true, true},
  };
  const Field tag_fields[] = {{kIdCount, kTextCount, &fields.count, true, false}};
  WideString first_problem;
  for (const int id : {kIdService, kIdClass, kIdInstance, kIdAttribute, kIdTag, kIdCount}) MarkField(id, {});
  const auto check = [&](const Field& field) {
    const FieldReading reading = CheckNumberField(field.text->view());
    WideString label;
    texts_.LoadResourceText(field.label, &label);
    WideString problem;
    switch (reading.kind) {
      case FieldReading::kWhole:
        break;
      case FieldReading::kEmpty:
        if (field.needed) problem = texts_.FormatText(kTextFieldEmpty, label);
        break;
      case FieldReading::kNoNumber:
        problem = texts_.FormatText(kTextFieldNoNumber, label, Quoted(reading.unread));
        break;
      case FieldReading::kStopped:
        if (field.whole) problem = texts_.FormatText(kTextFieldReadStops, label, Quoted(reading.unread));
        break;
    }
    MarkField(field.id, problem);
    if (first_problem.IsEmpty()) first_problem = problem;
  };
  if (fields.epath_form) {
    for (const Field& field : epath_fields) check(field);
  } else {
    bool any_tag = false;
    std::u16string_view rest = fields.tag.view();
    std::u16string_view token;
    while (!any_tag && TakeFieldToken(rest, u",;", token)) any_tag = true;
    if (!any_tag) {
      WideString label;
      texts_.LoadResourceText(kTextTag, &label);
      const WideString problem(texts_.FormatText(kTextFieldEmpty, label));
      MarkField(kIdTag, problem);
      first_problem = problem;
    }
    for (const Field& field : tag_fields) check(field);
  }
  field_notice_ = first_problem;
}

void MainWindow::MarkField(int id, const WideString& problem) {
  QWidget* field = GetItem(id);
  if (field == nullptr) return;
  const QString tip = ToQString(problem.view());
  if (field->toolTip() == tip) return;
  // A light red field, with the reason as its tip; an empty problem puts the field back.
  field->setStyleSheet(problem.IsEmpty() ? QString() : QStringLiteral("background-color: #ffd6d6;"));
  field->setToolTip(tip);
}

void MainWindow::WatchColumnWidths() {
  QTreeView* list = value_list_.list();
  if (list == nullptr) return;
  // The address stays readable at both ends when the Name column is narrow: "0x04 Ass...1 / 3".
  list->setTextElideMode(Qt::ElideMiddle);
  QObject::connect(list->header(), &QHeaderView::sectionResized, list, [this](int column, int, int) {
    if (!widening_columns_ && column >= 0 && column < 32) user_sized_columns_ |= 1u << column;
  });
}

void MainWindow::WidenColumns() {
  QTreeView* list = value_list_.list();
  if (list == nullptr || value_list_.GetItemCount() == 0) return;
  widening_columns_ = true;
  for (int column = 0; column < kValueColumnCount; ++column) {
    if (column == kGraphColumn || (user_sized_columns_ & (1u << column)) || list->isColumnHidden(column))
      continue;
    // The rows in view decide; a row scrolled into view later widens the column then.
    const int needed = static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column);
    if (needed > list->columnWidth(column)) list->setColumnWidth(column, needed);
  }
  widening_columns_ = false;
}

void MainWindow::CheckOverdue() {
  const auto now = std::chrono::steady_clock::now();
  const std::uint32_t position = request_.cycle_position.load();
  if (position != cycle_next_entry_) {
    cycle_next_entry_ = position;
    cycle_moved_ = now;
    return;
  }
  if (now - cycle_moved_ >= std::chrono::milliseconds(kAnswerOverdueMilliseconds))
    table_.MarkOverdue(position);
}

void MainWindow::ShowReadProgress(std::uint32_t done, std::uint32_t count) {
  progress_notice_ = texts_.FormatText(kTextReadingProgress, GroupedNumber(done), GroupedNumber(count));
  // Busy over the table only: the rest of the window still takes commands.
  if (QTreeView* list = value_list_.list()) list->viewport()->setCursor(Qt::BusyCursor);
  RenderStatus();
}

void MainWindow::EndReadProgress() {
  KillTimer(kOverdueTimer);
  if (QTreeView* list = value_list_.list()) list->viewport()->unsetCursor();
  progress_notice_.Clear();
}

WideString MainWindow::SearchPlaceText(const WideString& address) const {
  WideString place;
  if (address.view() == u"255.255.255.255") {
    ResourceTextSource texts(ResourceTable::Program(), texts_.Language());
    place = texts.LoadResourceText(kTextAllInterfaces);
    return place;
  }
  InterfaceEnumerator enumerator(options_.interfaces);
  enumerator.Enumerate();
  for (const WideString& item : BroadcastItems(enumerator)) {
    if (BroadcastFromItem(item.view()).view() != address.view()) continue;
    const std::u16string_view text = item.view();
    const std::size_t dash = text.find(u" - ");
    if (dash != std::u16string_view::npos) {
      if (!place.IsEmpty()) place.Append(u", ");
      place.Append(text.substr(dash + 3));
    }
  }
  if (place.IsEmpty()) place = u"?";
  return place;
}

}  // namespace quillmar
