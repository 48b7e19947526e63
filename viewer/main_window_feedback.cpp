// Main window: showing the status line, refusals that stay until the user acts, marking request
// fields that do not read whole, overdue rows and the value table's column widths.
#include "viewer/main_window_feedback.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTime>
#include <QTreeView>
#include <QWidget>
#include <chrono>

#include "core/request_field_check.h"
#include "resources/string_table.h"
#include "text/qt_text.h"
#include "viewer/main_window.h"
#include "viewer/main_window_layout.h"

namespace quillmar {
namespace {

class WindowEventWatch final : public QObject {
 public:
  explicit WindowEventWatch(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
  ~WindowEventWatch() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || watched != window_) return false;
    // A cell editor or an open list takes Escape before the window sees it; what reaches
    // the window would close it, and closing stays with the close box and the window menu.
    return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
  }

 private:
  QWidget* window_;
};

}  // namespace

std::unique_ptr<QObject> MakeWindowEventWatch(QWidget* window) {
  return std::make_unique<WindowEventWatch>(window);
}

void MainWindow::ShowRefusal(const StatusMessage& why) {
  session_.status().Refuse(why);
  RenderStatus();
}

void MainWindow::OnUserAction() {
  if (session_.status().UserActed()) RenderStatus();
}

bool MainWindow::IsUserAction(int id, int code) {
  switch (id) {
    case kIdEPathForm:
    case kIdTagForm:
      return code == ui::kNotifyClicked;
    case kIdDevice:
      return code == ui::kNotifySelChange;
    case kIdService:
    case kIdClass:
    case kIdInstance:
    case kIdAttribute:
    case kIdTag:
    case kIdCount:
      return code == ui::kNotifyTextChange || code == ui::kNotifyEditChange || code == ui::kNotifySelChange;
    default:
      return id >= kCommandPolling && id <= kCommandRemoveDevice;
  }
}

void MainWindow::ShowResult(const WideString& text, bool error) {
  session_.status().set_result(text, error);
  RenderStatus();
}

void MainWindow::RenderStatus() {
  if (shut_down_) return;
  const StatusLine::Shown shown =
      session_.status().Render(session_.request(), [this] { return table_.FirstFailure(); });
  status_icons_.Show(shown.error ? ui::StatusIcons::Shown::kError : ui::StatusIcons::Shown::kNormal);
  SetItemText(kIdStatusText, shown.text.view());
}

void MainWindow::MarkRequestFields(const RequestFields& fields) {
  const RequestFieldProblems found = CheckRequestFields(fields, texts());
  const std::pair<int, RequestField> ids[] = {
      {kIdService, RequestField::kService},   {kIdClass, RequestField::kClass},
      {kIdInstance, RequestField::kInstance}, {kIdAttribute, RequestField::kAttribute},
      {kIdTag, RequestField::kTag},           {kIdCount, RequestField::kCount},
  };
  for (const auto& [id, field] : ids) MarkField(id, found.of(field));
  session_.status().set_field_notice(found.first);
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
  // A new request: the widths the program chose for the last one follow this one, narrower
  // as well as wider. Within one request a column only grows, so that it does not jump.
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(session_.request().lock());
    generation = session_.request().generation();
  }
  const bool new_request = generation != fitted_generation_;
  fitted_generation_ = generation;
  const QHeaderView* header = list->header();
  widening_columns_ = true;
  for (int column = 0; column < kValueColumnCount; ++column) {
    const std::uint32_t bit = 1u << column;
    if (column == kGraphColumn || (user_sized_columns_ & bit) || list->isColumnHidden(column)) continue;
    // The rows in view decide; a row scrolled into view later widens the column then.
    const int needed = std::max(static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column),
                                header->sectionSizeHint(column));
    const int width = list->columnWidth(column);
    if (needed > width || (new_request && (automatic_columns_ & bit) && needed < width)) {
      list->setColumnWidth(column, needed);
      automatic_columns_ |= bit;
    }
  }
  widening_columns_ = false;
}

void MainWindow::WidenFirstWindow() {
  QTreeView* list = value_list_.list();
  QWidget* table = GetItem(kIdValueTable);
  const QScreen* screen = window()->screen();
  if (list == nullptr || table == nullptr || screen == nullptr) return;
  // The first window is as wide as the table needs to show the start of the Meaning column,
  // where the screen has room for it.
  const QHeaderView* header = list->header();
  const int meaning_start = header->sectionPosition(kMeaningColumn);
  const int wanted = meaning_start + header->sectionSize(kMeaningColumn) + 2 * list->frameWidth() +
                     list->verticalScrollBar()->sizeHint().width();
  const int extra = wanted - table->width();
  if (extra <= 0) return;
  const QRect available = screen->availableGeometry();
  const int width = std::min(window()->width() + extra, available.width() * 95 / 100);
  if (width <= window()->width()) return;
  window()->resize(width, window()->height());
  QRect placed = window()->frameGeometry();
  placed.moveCenter(available.center());
  window()->move(placed.topLeft());
}

void MainWindow::CheckOverdue() {
  const auto now = AnswerOverdueWatch::Clock::now();
  const std::optional<std::uint32_t> overdue =
      session_.overdue().Look(session_.request().cycle_position.load(), now);
  if (!overdue) {
    EndWaiting();
    return;
  }
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - session_.overdue().waiting_since());
  const QString since = QTime::currentTime().addMSecs(-waited.count()).toString(QStringLiteral("HH:mm:ss"));
  table_.MarkOverdue(*overdue, WideString(texts().FormatText(kTextOverdueSince, FromQString(since))));
  if (reading_device_.IsEmpty()) return;
  session_.status().set_waiting(reading_device_, static_cast<std::uint32_t>(waited.count() / 1000));
  waiting_shown_ = true;
  RenderStatus();
}

void MainWindow::EndWaiting() {
  if (!waiting_shown_) return;
  waiting_shown_ = false;
  session_.status().set_waiting({}, 0);
  RenderStatus();
}

void MainWindow::ShowReadProgress(std::uint32_t done, std::uint32_t count) {
  session_.status().set_progress_notice(
      WideString(texts().FormatText(kTextReadingProgress, GroupedNumber(done), GroupedNumber(count))));
  // Busy over the table only: the rest of the window still takes commands.
  if (QTreeView* list = value_list_.list()) list->viewport()->setCursor(Qt::BusyCursor);
  RenderStatus();
}

void MainWindow::EndReadProgress() {
  KillTimer(kOverdueTimer);
  EndWaiting();
  if (QTreeView* list = value_list_.list()) list->viewport()->unsetCursor();
  session_.status().set_progress_notice({});
}

}  // namespace quillmar
