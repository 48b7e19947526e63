// The drawn popup menu: its items as actions, its look, opening it and delivering the choice.
#include "ui/column_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QMenu>
#include <QPalette>
#include <QWidget>

#include "text/qt_text.h"
#include "ui/icon_resources.h"
#include "ui/popup_menu_style.h"
#include "ui/scale_factor.h"

namespace quillmar::ui {

namespace {

// Builds and shows one popup menu out of QActions: the command id sits in the action's data and
// the caller's own value in a dynamic property under this key. CreatePopup has to come first,
// since without a menu the other methods do nothing or report a missing item. The items are drawn
// by style_, which works through the shared painter_, and ApplyLook configures that painter and
// hands style, font and palette to the menu and its submenus. A choice travels from
// QMenu::triggered to the callback given to CreatePopup.
constexpr const char* kValueProperty = "quillmar_menu_value";

// The menu's own palette, so that what the style leaves to the widget (its background while
// it opens, a tear-off, a scroller) is in the menu's colours too.
QPalette WidgetPaletteOf(const MenuPalette& colours, QPalette palette) {
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
      palette.setColor(group, role, colours.background);
    }
    const QColor text = group == QPalette::Disabled ? colours.disabled_text : colours.text;
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      palette.setColor(group, role, text);
    }
    // The highlight is a soft tint of the system's, so the item keeps its own text colour on it.
    palette.setColor(group, QPalette::Highlight, colours.highlight_fill);
    palette.setColor(group, QPalette::HighlightedText, colours.text);
    palette.setColor(group, QPalette::Mid, colours.separator);
    palette.setColor(group, QPalette::Dark, colours.separator);
  }
  return palette;
}

}  // namespace

ColumnMenu::ColumnMenu(unsigned flags) : flags_(flags), style_(std::make_unique<PopupMenuStyle>(&painter_)) {}

// The body runs before the members are destroyed, so the menu is gone before style_ and painter_.
// QWidget::setStyle takes no ownership, and a menu left alive would point at a dead style.
ColumnMenu::~ColumnMenu() {
  DestroyPopup();
}

int ColumnMenu::CreatePopup(QWidget* owner, CommandCallback on_command, void* user) {
  DestroyPopup();
  owner_ = owner;
  on_command_ = on_command;
  user_ = user;
  menu_ = new QMenu(owner);
  // The menu is also the connection's context object, so the lambda and its captured this cannot
  // be called once the menu is deleted.
  QObject::connect(menu_, &QMenu::triggered, menu_, [this](QAction* action) {
    if (on_command_ && action) on_command_(action->data().toInt(), user_);
  });
  ApplyLook();
  return 1;
}

void ColumnMenu::ApplyLook() {
  if (!menu_) return;
  const double scale = ScaleFactorOf(owner_);
  const int icon_size = SmallIconSize(DpiOf(owner_));
  painter_.Configure(scale, icon_size, icon_size, flags_, ChooseMenuPalette(flags_, QApplication::palette()),
                     QApplication::font("QMenu"));
  ApplyLookTo(menu_);
}

void ColumnMenu::ApplyLookTo(QMenu* menu) {
  menu->setStyle(style_.get());
  menu->setFont(painter_.font());
  menu->setPalette(WidgetPaletteOf(painter_.palette(), menu->palette()));
  menu->setAutoFillBackground(true);
  // Each QMenu has its own style, font and palette, so the look is passed down by recursion
  // through nested submenus.
  for (QAction* action : menu->actions()) {
    if (QMenu* submenu = action->menu()) ApplyLookTo(submenu);
  }
}

// As an index, position counts separators too. By command the first match wins, and separators are
// skipped because their unset data reads as 0 and would answer for command id 0. Index 5 in a menu
// of three items gives null.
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
                            int command_id, std::uintptr_t value, int icon_id, QMenu* submenu) {
  if (!menu_) return 0;
  // Null here makes insertAction append the item at the end.
  QAction* before = ActionAt(position, by_command);
  auto* action = new QAction(ToQString(text), menu_);
  action->setData(command_id);
  action->setProperty(kValueProperty, QVariant::fromValue(static_cast<qulonglong>(value)));
  // A checkable action is toggled by Qt when it is chosen, before triggered is emitted, so its
  // state afterwards differs from the one given here.
  action->setCheckable(true);
  action->setChecked(state & kMenuItemChecked);
  // The disabled mask covers two bits and either one disables the item, so 0x0001 and 0x0002 both
  // read back from GetItemState as 0x0003.
  action->setEnabled((state & kMenuItemDisabled) == 0);
  if (state & kMenuItemRadio) {
    // A group of its own makes it a radio item without tying it to its neighbours.
    auto* group = new QActionGroup(action);
    // ExclusiveOptional lets the group's single action be unchecked again, which Exclusive would
    // refuse.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    group->addAction(action);
  }
  if (state & kMenuItemDefault) {
    QFont font = action->font();
    font.setBold(true);
    action->setFont(font);
    menu_->setDefaultAction(action);
  }
  if (icon_id >= 0) action->setIcon(IconResources::Icon(icon_id));
  if (submenu) {
    // The window flags are passed along because setParent without them would turn the popup into
    // an embedded child widget. The new parent also marks the submenu as owned, which
    // RemoveMenuItem and RemoveAll test before deleting it.
    submenu->setParent(menu_, submenu->windowFlags());
    action->setMenu(submenu);
    ApplyLookTo(submenu);
  }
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
  // A submenu goes with its item.
  if (QMenu* submenu = action->menu(); submenu && submenu->parent() == menu_) submenu->deleteLater();
  delete action;
  return 1;
}

void ColumnMenu::RemoveAll() {
  if (!menu_) return;
  // Submenus are children of menu_ and not of their actions, so clear() would leave them behind.
  // They have to be found while the actions still exist.
  for (QAction* action : menu_->actions()) {
    if (QMenu* submenu = action->menu(); submenu && submenu->parent() == menu_) submenu->deleteLater();
  }
  // The menu deletes the items it owns.
  menu_->clear();
  painter_.ForgetWidestText();
}

// The bits are read back from the action itself: bold stands for default and membership of a group
// for radio. An enabled, checked radio item in plain type gives 0x0208.
unsigned ColumnMenu::GetItemState(int position, int by_command) const {
  QAction* action = ActionAt(position, by_command);
  if (!action) return 0xFFFFFFFFu;
  unsigned state = 0;
  if (action->isChecked()) state |= kMenuItemChecked;
  if (!action->isEnabled()) state |= kMenuItemDisabled;
  if (action->font().bold()) state |= kMenuItemDefault;
  if (action->actionGroup()) state |= kMenuItemRadio;
  return state;
}

// A missing item and a stored value of 0 both give 0.
std::uintptr_t ColumnMenu::GetItemValue(int position, int by_command) const {
  QAction* action = ActionAt(position, by_command);
  return action ? static_cast<std::uintptr_t>(action->property(kValueProperty).toULongLong()) : 0;
}

int ColumnMenu::ItemCount() const {
  return menu_ ? static_cast<int>(menu_->actions().size()) : 0;
}

int ColumnMenu::ShowMenu(const QPoint* screen_point) {
  if (!menu_) return 0;
  // The appearance or the owner's screen may have changed since the menu was made.
  ApplyLook();
  if (owner_) owner_->window()->activateWindow();
  menu_->popup(screen_point ? *screen_point : QCursor::pos());
  return 1;
}

void ColumnMenu::DestroyPopup() {
  // menu_ is a QPointer, so it is already null if the owner was destroyed first and took the menu
  // along, and nothing is deleted twice.
  if (menu_) {
    menu_->hide();
    delete menu_.data();
  }
  menu_ = nullptr;
  painter_.ForgetWidestText();
}

}  // namespace quillmar::ui
