// Popup menu with checkable items and a palette chosen for the light or dark appearance.
#include "ui/column_menu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QMenu>
#include <QPalette>
#include <QWidget>
#include <algorithm>

#include "support/qt_text.h"
#include "ui/icon_resources.h"
#include "ui/scale_factor.h"

namespace quillmar::ui {

namespace {

constexpr const char* kValueProperty = "quillmar_menu_value";

QColor FromColorRef(std::uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}

bool IsLight(const QColor& colour) { return colour.red() + colour.green() + colour.blue() >= 384; }

}  // namespace

QColor BlendColour(const QColor& colour, double amount) {
  if (!(amount > -1.0 && amount <= 1.0)) return colour;
  auto channel = [amount](int c) { return std::clamp(static_cast<int>(c + amount * (255 - c)), 0, 255); };
  return QColor(channel(colour.red()), channel(colour.green()), channel(colour.blue()));
}

MenuPalette ChooseMenuPalette(unsigned flags, const QPalette& system) {
  const QColor system_text = system.color(QPalette::Active, QPalette::WindowText);
  // A desktop in dark appearance shows light text on a dark window.
  const bool desktop_dark = system.color(QPalette::Active, QPalette::Window).lightness() < 128;
  const bool menu_dark = IsLight(system_text);
  bool dark = menu_dark;
  bool fixed = false;
  if (((flags & kMenuFollowDark) && desktop_dark) || (flags & kMenuForceDark)) {
    dark = true;
    fixed = true;
  }
  if (flags & kMenuForceLight) {
    fixed = dark;  // the system's own colours would be the dark ones
    dark = false;
  }

  const QColor highlight = system.color(QPalette::Active, QPalette::Highlight);
  MenuPalette palette;
  palette.dark = dark;
  palette.separator = FromColorRef(0x828282);
  if (!dark) {
    palette.highlight_fill = BlendColour(highlight, 0.85);
    palette.gradient_start = BlendColour(highlight, 0.98);
    palette.gradient_end = BlendColour(highlight, 0.7);
    palette.check_mark = FromColorRef(0x505050);
    if (fixed) {
      palette.text = FromColorRef(0x000000);
      palette.disabled_text = FromColorRef(0x6D6D6D);
      palette.background = FromColorRef(0xFFFFFF);
      palette.icon_column = FromColorRef(0xF0F0F0);
    }
  } else {
    palette.highlight_fill = BlendColour(highlight, -0.4);
    palette.gradient_start = BlendColour(highlight, -0.2);
    palette.gradient_end = BlendColour(highlight, -0.5);
    palette.check_mark = FromColorRef(0xAFAFAF);
    if (fixed) {
      palette.text = FromColorRef(0xFFFFFF);
      palette.disabled_text = FromColorRef(0x7E7E7E);
      palette.background = FromColorRef(0x2C2C2C);
      palette.icon_column = FromColorRef(0x161616);
    }
  }
  if (!fixed) {
    palette.text = system_text;
    palette.disabled_text = system.color(QPalette::Disabled, QPalette::WindowText);
    palette.background = system.color(QPalette::Active, QPalette::Base);
    palette.icon_column = system.color(QPalette::Active, QPalette::Button);
  }
  return palette;
}

ColumnMenu::ColumnMenu(unsigned flags) : flags_(flags) {}

ColumnMenu::~ColumnMenu() { DestroyPopup(); }

int ColumnMenu::CreatePopup(QWidget* owner, CommandCallback on_command, void* user) {
  DestroyPopup();
  owner_ = owner;
  on_command_ = on_command;
  user_ = user;
  menu_ = new QMenu(owner);
  QObject::connect(menu_, &QMenu::triggered, menu_, [this](QAction* action) {
    if (on_command_ && action) on_command_(action->data().toInt(), user_);
  });
  ApplyPalette();
  return 1;
}

void ColumnMenu::ApplyPalette() {
  if (!menu_) return;
  palette_ = ChooseMenuPalette(flags_, QApplication::palette());
  QPalette colours = menu_->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
      colours.setColor(group, role, palette_.background);
    }
    const QColor text = group == QPalette::Disabled ? palette_.disabled_text : palette_.text;
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      colours.setColor(group, role, text);
    }
    // The highlight is a soft tint of the system's, so the item keeps its own text colour on it.
    colours.setColor(group, QPalette::Highlight, palette_.highlight_fill);
    colours.setColor(group, QPalette::HighlightedText, palette_.text);
    colours.setColor(group, QPalette::Mid, palette_.separator);
    colours.setColor(group, QPalette::Dark, palette_.separator);
  }
  menu_->setPalette(colours);
  menu_->setAutoFillBackground(true);
  if (flags_ & kMenuExtraHeight) {
    const int extra = Scaled(owner_, 8) / 2;
    menu_->setStyleSheet(QStringLiteral("QMenu::item { padding-top: %1px; padding-bottom: %1px; }").arg(extra));
  }
}

QAction* ColumnMenu::ActionAt(int position, int by_command) const {
  if (!menu_) return nullptr;
  const QList<QAction*> actions = menu_->actions();
  if (by_command == 1) {
    for (QAction* action : actions) {
      if (!action->isSeparator() && action->data().toInt() == position) return action;
    }
    return nullptr;
  }
  return position >= 0 && position < actions.size() ? actions[position] : nullptr;
}

int ColumnMenu::AddMenuItem(int position, int by_command, std::u16string_view text, unsigned state,
                            int command_id, std::uintptr_t value, int icon_id) {
  if (!menu_) return 0;
  QAction* before = ActionAt(position, by_command);
  auto* action = new QAction(ToQString(text), menu_);
  action->setData(command_id);
  action->setProperty(kValueProperty, QVariant::fromValue(static_cast<qulonglong>(value)));
  action->setCheckable(true);
  action->setChecked(state & kMenuItemChecked);
  action->setEnabled((state & kMenuItemDisabled) == 0);
  if (state & kMenuItemDefault) {
    QFont font = action->font();
    font.setBold(true);
    action->setFont(font);
  }
  if (icon_id >= 0) action->setIcon(IconResources::Icon(icon_id));
  menu_->insertAction(before, action);
  return 1;
}

int ColumnMenu::AddSeparator(int position) {
  if (!menu_) return 0;
  QAction* separator = new QAction(menu_);
  separator->setSeparator(true);
  menu_->insertAction(ActionAt(position, 0), separator);
  return 1;
}

int ColumnMenu::RemoveMenuItem(int position, int by_command) {
  QAction* action = ActionAt(position, by_command);
  if (!action) return 0;
  menu_->removeAction(action);
  delete action;
  return 1;
}

void ColumnMenu::RemoveAll() {
  // The menu deletes the items it owns.
  if (menu_) menu_->clear();
}

unsigned ColumnMenu::GetItemState(int position, int by_command) const {
  QAction* action = ActionAt(position, by_command);
  if (!action) return 0xFFFFFFFFu;
  unsigned state = 0;
  if (action->isChecked()) state |= kMenuItemChecked;
  if (!action->isEnabled()) state |= kMenuItemDisabled;
  if (action->font().bold()) state |= kMenuItemDefault;
  return state;
}

std::uintptr_t ColumnMenu::GetItemValue(int position, int by_command) const {
  QAction* action = ActionAt(position, by_command);
  return action ? static_cast<std::uintptr_t>(action->property(kValueProperty).toULongLong()) : 0;
}

int ColumnMenu::ItemCount() const { return menu_ ? static_cast<int>(menu_->actions().size()) : 0; }

int ColumnMenu::ShowMenu(const QPoint* screen_point) {
  if (!menu_) return 0;
  // The appearance may have changed since the menu was made.
  ApplyPalette();
  if (owner_) owner_->window()->activateWindow();
  menu_->popup(screen_point ? *screen_point : QCursor::pos());
  return 1;
}

void ColumnMenu::DestroyPopup() {
  if (menu_) {
    menu_->hide();
    delete menu_.data();
  }
  menu_ = nullptr;
}

}  // namespace quillmar::ui
