// Toolbar buttons as tool buttons in a QToolBar; commands go to the dialog that holds it.
#include "ui/toolbar.h"

#include <QLayout>
#include <QToolButton>
#include <cmath>

#include "text/qt_text.h"
#include "ui/dialog.h"
#include "ui/scale_factor.h"
#include "ui/window_messages.h"

namespace quillmar::ui {

namespace {
// Builds a QToolBar whose buttons are found by command id and whose clicks are sent on as dialog
// commands. Create sets the scale, the image list and the bar, and must succeed before AddButton
// can add anything. Each button carries its image index, item data and state as dynamic
// properties, so that later calls can read them back. Changes to a button go through
// SetButtonInfo, where a mask picks the fields to apply, and Rescale redraws the icons from the
// stored indexes when the DPI changes.
constexpr char kImageProperty[] = "quillmar_image";
constexpr char kDataProperty[] = "quillmar_item_data";
constexpr char kStateProperty[] = "quillmar_state";

int RoundHalfUp(double value) { return static_cast<int>(std::floor(value + 0.5)); }
}  // namespace

int Toolbar::Create(QWidget* parent, unsigned flags, int icon_width, int icon_height, int button_width,
                    int button_height) {
  // Dropping the old bar and images first lets Create be called again on the same object.
  Destroy();
  flags_ = flags;
  scale_ = ScaleFactorOf(parent);
  int width = static_cast<int>(icon_width * scale_);
  int height = static_cast<int>(icon_height * scale_);
  if (!images_.Create(0, parent, width, height, 10, 10)) return 0;
  bar_ = new QToolBar(parent);
  bar_->setMovable(false);
  bar_->setFloatable(false);
  bar_->setIconSize(QSize(width, height));
  bar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // The scaled size is kept on the bar for AddButton. With both sizes zero the property stays
  // unset, and buttons keep their natural size.
  if (button_width * scale_ != 0 || button_height * scale_ != 0) {
    bar_->setProperty("quillmar_button_size",
                      QSize(static_cast<int>(button_width * scale_), static_cast<int>(button_height * scale_)));
  }
  bar_->setGeometry(0, 0, 10, 10);
  bar_->show();
  return 1;
}

int Toolbar::AddIcon(int icon_id) { return images_.AddIcon(icon_id) >= 0 ? 1 : 0; }

int Toolbar::AddButton(int image, int command_id, quintptr data, const char16_t* text, int style) {
  if (!bar_) return 0;
  if (style & kButtonSeparator) {
    bar_->addSeparator();
    return 1;
  }
  auto* button = new QToolButton(bar_);
  button->setAutoRaise(true);
  button->setIconSize(images_.icon_size());
  button->setProperty(kImageProperty, image);
  button->setProperty(kDataProperty, QVariant::fromValue(data));
  button->setIcon(images_.GetIcon(image));
  QSize fixed = bar_->property("quillmar_button_size").toSize();
  if (fixed.isValid() && !fixed.isEmpty()) button->setFixedSize(fixed);
  // The bar is the connection's context object, so the connection ends with it and the captured
  // pointer is not used after that.
  QObject::connect(button, &QToolButton::clicked, bar_, [bar = bar_.data(), command_id] {
    Dialog::SendCommand(bar, command_id, kNotifyClicked);
  });
  bar_->addWidget(button);
  buttons_[command_id] = button;
  // Style goes before text, because SetButtonText decides on the tool tip from the style already
  // set.
  SetButtonInfo(command_id, kButtonInfoStyle | kButtonInfoState, image, data, style, kButtonEnabled, nullptr);
  SetButtonText(command_id, text);
  bar_->adjustSize();
  if (flags_ & kToolbarFitHeight) FitHeight();
  return 1;
}

QToolButton* Toolbar::Button(int command_id) const {
  auto found = buttons_.find(command_id);
  return found == buttons_.end() ? nullptr : found->second.data();
}

int Toolbar::SetButtonInfo(int command_id, unsigned mask, int image, quintptr data, int style, int state,
                           const char16_t* text) {
  // A null text counts as success and ends the call before any other field in the mask is applied,
  // even if the command id is unknown.
  if ((mask & kButtonInfoText) && !text) return 1;
  QToolButton* button = Button(command_id);
  if (!button) return 0;
  if (mask & kButtonInfoImage) {
    button->setProperty(kImageProperty, image);
    button->setIcon(images_.GetIcon(image));
  }
  if (mask & kButtonInfoText) {
    QString label = ToQString(text);
    button->setText(label);
    // Buttons that show only their icon offer their text as a tool tip.
    button->setToolTip(button->toolButtonStyle() == Qt::ToolButtonIconOnly ? label : QString());
  }
  if (mask & kButtonInfoData) button->setProperty(kDataProperty, QVariant::fromValue(data));
  if (mask & kButtonInfoStyle) {
    button->setToolButtonStyle((style & kButtonShowText) ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    // A style change can turn the tool tip on or off, so it is worked out again from the current
    // text.
    button->setToolTip(button->toolButtonStyle() == Qt::ToolButtonIconOnly ? button->text() : QString());
  }
  if (mask & kButtonInfoState) ApplyState(button, state);
  return 1;
}

int Toolbar::SetButtonState(int command_id, int state) {
  return SetButtonInfo(command_id, kButtonInfoState, 0, 0, 0, state, nullptr);
}

int Toolbar::SetButtonText(int command_id, const char16_t* text) {
  return SetButtonInfo(command_id, kButtonInfoText, 0, 0, 0, 0, text);
}

int Toolbar::SetButtonImageAndText(int command_id, int image, const char16_t* text) {
  return SetButtonInfo(command_id, kButtonInfoImage | kButtonInfoText, image, 0, 0, 0, text);
}

void Toolbar::ApplyState(QToolButton* button, int state) {
  button->setProperty(kStateProperty, state);
  bool pressed = state & (kButtonPressed | kButtonChecked);
  // Qt ignores setChecked(true) on a button that is not checkable, so this has to come first.
  button->setCheckable(pressed);
  button->setChecked(pressed);
  // The indeterminate flag wins: a button with both it and the enabled flag is disabled.
  button->setEnabled((state & kButtonEnabled) && !(state & kButtonIndeterminate));
  button->setVisible(!(state & kButtonHidden));
}

int Toolbar::ButtonState(int command_id) const {
  QToolButton* button = Button(command_id);
  // Returns the flags as last given to ApplyState, not ones worked out from the widget.
  return button ? button->property(kStateProperty).toInt() : 0;
}

void Toolbar::FitHeight() {
  if (!bar_) return;
  int height = 0;
  for (auto& [id, button] : buttons_)
    if (button) height = std::max(height, button->sizeHint().height());
  if (height > 0) bar_->resize(bar_->width(), height);
}

int Toolbar::GetMaxHeight() const { return bar_ ? bar_->sizeHint().height() : 0; }

int Toolbar::GetButtonsRight() const {
  if (!bar_ || buttons_.empty()) return 0;
  bar_->resize(bar_->sizeHint());
  // Activating the layout brings the button positions up to date before they are measured.
  if (bar_->layout()) bar_->layout()->activate();
  int right = 0;
  for (QAction* action : bar_->actions()) {
    if (QWidget* widget = bar_->widgetForAction(action)) {
      // isVisible is false while a parent is not shown, so isHidden is also asked, and buttons on
      // a bar not yet on screen still count. QRect::right() is left + width - 1: a button at x 50,
      // 24 wide, gives 73, hence the + 1.
      if (widget->isVisible() || !widget->isHidden()) right = std::max(right, widget->geometry().right() + 1);
    }
  }
  return right;
}

void Toolbar::Rescale() {
  if (!bar_) return;
  double scale = ScaleFactorOf(bar_);
  QSize old_size = images_.icon_size();
  // Dividing by the old scale gives the base size, which the new scale then multiplies: 20 pixels
  // at 1.25 is 16, which becomes 24 at 1.5.
  int width = RoundHalfUp(old_size.width() / scale_ * scale);
  int height = RoundHalfUp(old_size.height() / scale_ * scale);
  images_.Resize(bar_, width, height);
  bar_->setIconSize(images_.icon_size());
  for (auto& [id, button] : buttons_) {
    if (!button) continue;
    button->setIconSize(images_.icon_size());
    button->setIcon(images_.GetIcon(button->property(kImageProperty).toInt()));
  }
  // Stored last, since both sizes above need the old scale.
  scale_ = scale;
}

void Toolbar::Destroy() {
  buttons_.clear();
  // Deleting the bar also deletes its child buttons, so the map is emptied along with it.
  delete bar_.data();
  bar_ = nullptr;
  images_.Destroy();
}

}  // namespace quillmar::ui
