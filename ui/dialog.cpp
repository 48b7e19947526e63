// The dialog object: builds the window from its control table and runs the close protocol.
#include "ui/dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QThread>
#include <QTreeView>
#include <climits>

#include "text/qt_text.h"
#include "ui/control_message_event.h"
#include "ui/control_text.h"
#include "ui/dialog_units.h"
#include "ui/dialog_window.h"
#include "ui/end_eliding_header_style.h"
#include "ui/end_eliding_label.h"
#include "ui/icon_resources.h"
#include "ui/scale_factor.h"

namespace quillmar::ui {

namespace {

constexpr char kControlIdProperty[] = "quillmar_control_id";

bool OnWindowThread() {
  auto* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

QScreen* NearestScreen(const QPoint& point) {
  QScreen* nearest = nullptr;
  long long best = LLONG_MAX;
  for (QScreen* screen : QGuiApplication::screens()) {
    QRect area = screen->geometry();
    long long dx = std::max({area.left() - point.x(), 0, point.x() - area.right()});
    long long dy = std::max({area.top() - point.y(), 0, point.y() - area.bottom()});
    long long distance = dx * dx + dy * dy;
    if (distance < best) {
      best = distance;
      nearest = screen;
    }
  }
  return nearest;
}

Qt::Alignment AlignmentOf(unsigned style) {
  Qt::Alignment alignment = (style & kStyleCenter) ? Qt::AlignHCenter : (style & kStyleRight) ? Qt::AlignRight
                                                                                              : Qt::AlignLeft;
  alignment |= (style & kStyleCenterImage) ? Qt::AlignVCenter : Qt::AlignTop;
  return alignment;
}

}  // namespace

Dialog::Dialog() = default;

Dialog::~Dialog() {
  // A window still open when its object goes away is ended without asking again.
  if (window_) {
    DialogWindow* window = window_;
    window_ = nullptr;
    if (port_) port_->Close();
    delete window;
  }
}

QDialog* Dialog::window() const { return window_; }

int Dialog::RunModal(const DialogTemplate& dialog_template, unsigned flags, QWidget* owner) {
  if (window_) return -1;
  flags_ = flags & ~kDialogDarkActive;
  result_ = -1;
  delete_after_close_ = false;
  auto* window = new DialogWindow(this, owner);
  window_ = window;
  port_ = std::make_shared<MessagePort>(window);

  // Only the buttons asked for: without the customize hint a window manager may add its own.
  Qt::WindowFlags window_flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (dialog_template.style & kDialogMinimizeBox) window_flags |= Qt::WindowMinimizeButtonHint;
  if (dialog_template.style & kDialogMaximizeBox) window_flags |= Qt::WindowMaximizeButtonHint;
  window->setWindowFlags(window_flags);
  window->setWindowTitle(dialog_template.title);
  BuildControls(dialog_template);
  QSize size = DialogUnits::Of(window).MapRect(0, 0, dialog_template.width, dialog_template.height).size();
  if (dialog_template.style & kDialogResizable) {
    window->resize(size);
  } else {
    window->setFixedSize(size);
  }
  last_dpi_ = DpiOf(window);

  UpdateTheme();
  if (OnInitDialog() == 0) Close(-1);
  if (window_ && (dialog_template.style & kDialogResizable)) {
    // At a large scale the template's size can outgrow the screen: the window shrinks to it,
    // and its anchored controls with it.
    if (const QScreen* screen = window_->screen()) {
      const QSize fitting = window_->size().boundedTo(screen->availableGeometry().size());
      if (fitting != window_->size()) window_->resize(fitting);
    }
  }
  if (window_) {
    if (flags_ & kDialogStartHidden) window->SuppressNextShow();
    window->exec();
  }
  int result = result_;

  OnDestroy();
  port_->Close();
  for (auto& [id, qt_id] : timers_) window->killTimer(qt_id);
  timers_.clear();
  window_ = nullptr;
  delete window;
  items_.clear();
  if (delete_after_close_) delete this;
  return result;
}

void Dialog::Close(int result) {
  if (!window_ || !CanClose(result)) return;
  // CanClose may keep events flowing while it waits, and a close request among them may
  // already have ended the dialog.
  if (!window_) return;
  DialogWindow* window = window_;
  result_ = result;
  window_ = nullptr;
  if (flags_ & kDialogDeleteSelf) delete_after_close_ = true;
  window->EndModal(result);
}

int Dialog::OnCommand(int id, int /*code*/) {
  if (id == kIdCancel || id == kIdClose) {
    Close(0);
    return 1;
  }
  return 0;
}

int Dialog::OnCloseRequest() {
  Close(0);
  return 1;
}

MessageLong Dialog::OnMessage(unsigned message, MessageParam /*wparam*/, MessageLong /*lparam*/) {
  if (message == kMsgDpiChanged) ComputeMinimumSize();
  return 0;
}

void Dialog::UpdateTheme() {
  if (!(flags_ & kDialogFollowDark) || !window_) return;
  // The desktop's colour scheme reaches us through the palette.
  bool dark = window_->palette().color(QPalette::Window).lightness() < 128;
  flags_ = dark ? (flags_ | kDialogDarkActive) : (flags_ & ~kDialogDarkActive);
}

QWidget* Dialog::CreateControl(const DialogControl& control, QWidget* parent) {
  switch (control.kind) {
    case ControlKind::kStatic:
    case ControlKind::kIconStatic: {
      // A static shows its text as it is (a device's name is never markup) and ends a text
      // that does not fit with an ellipsis.
      QLabel* label = control.kind == ControlKind::kStatic ? new EndElidingLabel(control.text, parent)
                                                           : new QLabel(control.text, parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(control.kind == ControlKind::kIconStatic ? Qt::AlignLeft | Qt::AlignTop
                                                                    : AlignmentOf(control.style));
      if (!(control.style & kStyleTransparent)) label->setAutoFillBackground(false);
      return label;
    }
    case ControlKind::kPushButton:
    case ControlKind::kDefPushButton: {
      auto* button = new QPushButton(control.text, parent);
      button->setDefault(control.kind == ControlKind::kDefPushButton);
      button->setAutoDefault(false);
      return button;
    }
    case ControlKind::kCheckBox:
      return new QCheckBox(control.text, parent);
    case ControlKind::kRadioButton: {
      auto* radio = new QRadioButton(control.text, parent);
      radio->setAutoExclusive(false);
      return radio;
    }
    case ControlKind::kGroupBox:
      return new QGroupBox(control.text, parent);
    case ControlKind::kEdit: {
      auto* edit = new QLineEdit(control.text, parent);
      edit->setReadOnly(control.style & kStyleReadOnly);
      edit->setFrame(control.style & kStyleBorder);
      return edit;
    }
    case ControlKind::kDropDownList:
    case ControlKind::kDropDown: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(control.kind == ControlKind::kDropDown);
      combo->setInsertPolicy(QComboBox::NoInsert);
      return combo;
    }
    case ControlKind::kListBox:
      return new QListWidget(parent);
    case ControlKind::kListView: {
      auto* view = new QTreeView(parent);
      view->setRootIsDecorated(false);
      view->setUniformRowHeights(true);
      view->setSortingEnabled(false);
      view->header()->setSectionsClickable(false);
      auto* header_style = new EndElidingHeaderStyle;
      header_style->setParent(view->header());
      view->header()->setStyle(header_style);
      return view;
    }
  }
  return nullptr;
}

void Dialog::BuildControls(const DialogTemplate& dialog_template) {
  DialogUnits units = DialogUnits::Of(window_);
  QButtonGroup* radio_group = nullptr;
  for (const DialogControl& control : dialog_template.controls) {
    QWidget* widget = CreateControl(control, window_);
    if (!widget) continue;
    QRect area = units.MapRect(control.x, control.y, control.width, control.height);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      // The template's height of a combo box is that of its dropped-down list.
      widget->setProperty("quillmar_dropped_height", area.height());
      area.setHeight(combo->sizeHint().height());
    }
    widget->setGeometry(area);
    widget->setProperty(kControlIdProperty, control.id);
    if (control.style & kStyleSorted) widget->setProperty("quillmar_sorted", true);
    if (control.style & kStyleSortedDescending) widget->setProperty("quillmar_sorted_descending", true);
    if (control.style & kStyleDisabled) widget->setEnabled(false);
    if (control.style & kStyleHidden) widget->hide();
    if (qobject_cast<QLabel*>(widget) || qobject_cast<QGroupBox*>(widget)) {
      widget->setFocusPolicy((control.style & kStyleTabStop) ? Qt::StrongFocus : Qt::NoFocus);
    }
    // Consecutive radio buttons form one group in which choosing one clears the others.
    if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
      if (!radio_group) {
        radio_group = new QButtonGroup(window_);
        radio_group->setExclusive(true);
      }
      radio_group->addButton(radio);
    } else {
      radio_group = nullptr;
    }
    items_[control.id] = widget;
    ConnectCommands(widget, control.id);
  }
}

void Dialog::ConnectCommands(QWidget* widget, int id) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    QObject::connect(button, &QAbstractButton::clicked, window_,
                     [this, id] { OnCommand(id, kNotifyClicked); });
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    QObject::connect(combo, &QComboBox::activated, window_, [this, id] { OnCommand(id, kNotifySelChange); });
    if (combo->lineEdit()) {
      QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, window_,
                       [this, id] { OnCommand(id, kNotifyEditChange); });
    }
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    QObject::connect(edit, &QLineEdit::textChanged, window_, [this, id] { OnCommand(id, kNotifyTextChange); });
  } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
    QObject::connect(list, &QListWidget::itemSelectionChanged, window_,
                     [this, id] { OnCommand(id, kNotifySelChange); });
  }
}

int Dialog::SetIcons(int icon_id) {
  if (!window_) return 0;
  QIcon icon = IconResources::Icon(icon_id);
  if (icon.isNull()) return 0;
  window_->setWindowIcon(icon);
  return 1;
}

int Dialog::SetMinimumSize(int width, int height, int unit) {
  min_request_width_ = width;
  min_request_height_ = height;
  min_request_unit_ = unit;
  has_min_request_ = true;
  ComputeMinimumSize();
  return 1;
}

void Dialog::ComputeMinimumSize() {
  if (!window_) return;
  last_dpi_ = DpiOf(window_);
  if (!has_min_request_) return;
  if (min_request_unit_ == kUnitDialog) {
    minimum_ = DialogUnits::Of(window_).MapRect(0, 0, min_request_width_, min_request_height_).size();
  } else {
    double scale = last_dpi_ / static_cast<double>(kBaseDpi);
    minimum_ = QSize(static_cast<int>(min_request_width_ * scale), static_cast<int>(min_request_height_ * scale));
  }
  // At a large scale the minimum can outgrow the screen: the window must still fit on it.
  if (const QScreen* screen = window_->screen())
    minimum_ = minimum_.boundedTo(screen->availableGeometry().size());
  window_->setMinimumSize(minimum_);
}

void Dialog::CheckDpi() {
  if (!window_) return;
  int dpi = DpiOf(window_);
  if (dpi != last_dpi_) OnMessage(kMsgDpiChanged, static_cast<MessageParam>(dpi), 0);
}

// --- placement ---

WindowPlacement Dialog::CurrentPlacement() const {
  WindowPlacement placement;
  QRect normal = (window_->isMaximized() || window_->isMinimized()) ? window_->normalGeometry()
                                                                     : window_->geometry();
  if (normal.isEmpty()) normal = window_->geometry();
  placement.show = window_->isMinimized() ? kShowMinimized : window_->isMaximized() ? kShowMaximized : kShowNormal;
  placement.left = normal.left();
  placement.top = normal.top();
  placement.right = normal.left() + normal.width();
  placement.bottom = normal.top() + normal.height();
  return placement;
}

int Dialog::SavePlacement(WideString* text, const QRect* explicit_rect, unsigned flags) const {
  WindowPlacement placement;
  if (explicit_rect) {
    placement = WindowPlacement{kShow, explicit_rect->left(), explicit_rect->top(),
                                explicit_rect->left() + explicit_rect->width(),
                                explicit_rect->top() + explicit_rect->height()};
  } else {
    if (!window_) return 0;
    placement = CurrentPlacement();
    if (!(flags & kPlacementSaveInvisible) && !window_->isVisible()) placement.show = kShowHide;
  }
  if (text) *text = FormatPlacement(placement);
  return 1;
}

int Dialog::RestorePlacement(std::u16string_view text, unsigned flags) {
  if (!window_) return 0;
  WindowPlacement placement;
  if (!ParsePlacement(text, &placement)) return 0;
  WindowPlacement current = CurrentPlacement();

  if (placement.show == kShowMinimized && !(flags & kPlacementAllowMinimized)) placement.show = kShowNormal;
  if (placement.show == kShowHide && !(flags & kPlacementAllowHidden)) placement.show = kShowNormal;
  if (flags & kPlacementForceHidden) placement.show = kShowHide;
  if (flags & kPlacementForceMinNoActive) placement.show = kShowMinNoActive;

  QRect rect(placement.left, placement.top, placement.width(), placement.height());
  if (flags & kPlacementKeepSize) rect.setSize(QSize(current.width(), current.height()));
  if (flags & kPlacementKeepPosition) rect.moveTopLeft(QPoint(current.left, current.top));

  if (!(flags & kPlacementSkipScreenTest)) {
    QPoint corner = rect.topLeft();
    bool on_screen = QGuiApplication::screenAt(corner) != nullptr;
    if (!on_screen && (flags & kPlacementBottomRightOnScreen)) {
      corner = QPoint(rect.left() + rect.width(), rect.top() + rect.height());
      on_screen = QGuiApplication::screenAt(corner) != nullptr;
    }
    if (!on_screen) {
      QScreen* screen = NearestScreen(corner);
      if (screen) rect.moveTopLeft(screen->availableGeometry().topLeft() + QPoint(10, 10));
    }
  }

  if (rect.width() <= 0 || rect.height() <= 0) rect.setSize(window_->size());
  if (window_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))
    window_->setWindowState(Qt::WindowNoState);
  window_->setGeometry(rect);
  ApplyShowCommand(placement.show);
  if (!(flags & kPlacementNoReposition) && placement.show != kShowMaximized) RepositionOnScreen();
  return 1;
}

void Dialog::ApplyShowCommand(int show) {
  bool visible = window_->isVisible();
  switch (show) {
    case kShowHide:
      if (visible) {
        window_->hide();
      } else {
        flags_ |= kDialogStartHidden;
        window_->SuppressNextShow();
      }
      break;
    case kShowMinimized:
    case kShowMinNoActive:
      window_->setWindowState(Qt::WindowMinimized);
      if (visible) window_->show();
      break;
    case kShowMaximized:
      window_->setWindowState(Qt::WindowMaximized);
      if (visible) window_->show();
      break;
    default:
      window_->setWindowState(Qt::WindowNoState);
      break;
  }
}

// Keeps the whole window inside the work area of the screen it is on.
void Dialog::RepositionOnScreen() {
  QRect rect = window_->geometry();
  QScreen* screen = QGuiApplication::screenAt(rect.center());
  if (!screen) screen = NearestScreen(rect.center());
  if (!screen) return;
  QRect area = screen->availableGeometry();
  QPoint position = rect.topLeft();
  if (rect.right() > area.right()) position.setX(area.right() - rect.width() + 1);
  if (rect.bottom() > area.bottom()) position.setY(area.bottom() - rect.height() + 1);
  if (position.x() < area.left()) position.setX(area.left());
  if (position.y() < area.top()) position.setY(area.top());
  if (position != rect.topLeft()) window_->move(position);
}

// --- items ---

QWidget* Dialog::GetItem(int id) const {
  auto found = items_.find(id);
  return found == items_.end() ? nullptr : found->second.data();
}

void Dialog::SetTitle(std::u16string_view text) {
  if (window_) window_->setWindowTitle(ToQString(text));
}

int Dialog::SetItemText(int id, std::u16string_view text) {
  return SetControlText(GetItem(id), ToQString(text)) ? 1 : 0;
}

int Dialog::SetItemInt(int id, long long value, bool is_signed) {
  QString text = is_signed ? QString::number(value) : QString::number(static_cast<quint32>(value));
  return SetControlText(GetItem(id), text) ? 1 : 0;
}

int Dialog::GetItemText(int id, WideString* text) {
  QString value;
  MessageLong found = 0;
  auto read = [this, id, &value]() -> MessageLong {
    QWidget* item = GetItem(id);
    if (!item) return 0;
    value = ControlText(item);
    return 1;
  };
  std::shared_ptr<MessagePort> port = port_;
  if (!OnWindowThread()) {
    if (!port || !port->Send(read, &found)) found = 0;
  } else {
    found = read();
  }
  if (text) *text = FromQString(value);
  return found ? 1 : 0;
}

int Dialog::GetItemInt(int id, long long* value, bool is_signed) {
  WideString text;
  if (!GetItemText(id, &text)) return 0;
  QString trimmed = ToQString(text.view()).trimmed();
  bool negative = is_signed && trimmed.startsWith(u'-');
  if (negative) trimmed.remove(0, 1);
  if (trimmed.isEmpty()) return 0;
  unsigned long long magnitude = 0;
  for (QChar c : trimmed) {
    if (c < u'0' || c > u'9') return 0;
    magnitude = magnitude * 10 + (c.unicode() - u'0');
    if (magnitude > 0xFFFFFFFFull) return 0;
  }
  long long number = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  if (is_signed && (number > INT_MAX || number < INT_MIN)) return 0;
  if (value) *value = number;
  return 1;
}

void Dialog::EnableItem(int id, bool enable) {
  if (QWidget* item = GetItem(id)) item->setEnabled(enable);
}

void Dialog::ShowItem(int id, int show) {
  if (QWidget* item = GetItem(id)) item->setVisible(show == 1);
}

void Dialog::CheckItem(int id, int state) {
  if (auto* button = qobject_cast<QAbstractButton*>(GetItem(id))) {
    button->setCheckable(true);
    button->setChecked(state == 1);
  }
}

int Dialog::IsItemChecked(int id) const {
  auto* button = qobject_cast<QAbstractButton*>(GetItem(id));
  return button && button->isCheckable() && button->isChecked() ? 1 : 0;
}

void Dialog::CheckRadio(int first_id, int last_id, int chosen_id) {
  for (int id = first_id; id <= last_id; ++id) {
    if (auto* button = qobject_cast<QAbstractButton*>(GetItem(id))) {
      // An exclusive group refuses to clear its only checked button, so clear outside it.
      QButtonGroup* group = button->group();
      bool exclusive = group && group->exclusive();
      if (exclusive) group->setExclusive(false);
      button->setChecked(id == chosen_id);
      if (exclusive) group->setExclusive(true);
    }
  }
}

MessageLong Dialog::SendItemMessage(int id, unsigned message, MessageParam wparam, MessageLong lparam) {
  QWidget* item = GetItem(id);
  if (!item) return 0;
  ControlMessageEvent event(message, wparam, lparam);
  QCoreApplication::sendEvent(item, &event);
  return event.isAccepted() ? event.result : 0;
}

// --- messages and timers ---

int Dialog::PostMessage(unsigned message, MessageParam wparam, MessageLong lparam) {
  std::shared_ptr<MessagePort> port = port_;
  return port && port->Post(message, wparam, lparam) ? 1 : 0;
}

int Dialog::CallOnWindowThread(std::function<MessageLong()> call, MessageLong* result) {
  std::shared_ptr<MessagePort> port = port_;
  return port && port->Send(std::move(call), result) ? 1 : 0;
}

int Dialog::SetTimer(int id, int milliseconds) {
  if (!window_) return 0;
  KillTimer(id);
  int qt_id = window_->startTimer(std::max(milliseconds, 1));
  if (qt_id == 0) return 0;
  timers_[id] = qt_id;
  return 1;
}

int Dialog::KillTimer(int id) {
  auto found = timers_.find(id);
  if (found == timers_.end()) return 0;
  if (window_) window_->killTimer(found->second);
  timers_.erase(found);
  return 1;
}

void Dialog::DeliverTimer(int qt_timer_id) {
  for (const auto& [id, qt_id] : timers_) {
    if (qt_id == qt_timer_id) {
      OnMessage(kMsgTimer, static_cast<MessageParam>(id), 0);
      return;
    }
  }
}

// --- lookup ---

int Dialog::SendCommand(QWidget* source, int id, int code) {
  Dialog* dialog = DialogOf(source);
  return dialog ? dialog->OnCommand(id, code) : 0;
}

int Dialog::ControlIdOf(const QWidget* control) {
  if (!control) return 0;
  QVariant id = control->property(kControlIdProperty);
  return id.isValid() ? id.toInt() : 0;
}

Dialog* Dialog::DialogOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* window = dynamic_cast<const DialogWindow*>(w)) return window->owner();
  }
  return nullptr;
}

}  // namespace quillmar::ui
