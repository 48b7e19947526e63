// A popup menu whose items the toolkit measures and draws itself, in the colours of the light or
// dark appearance; the list view opens it on its header to show and hide columns.
#pragma once

#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/menu_item_painter.h"
#include "ui/menu_palette.h"

class QAction;
class QWidget;

namespace quillmar::ui {

class PopupMenuStyle;

// Item states.
inline constexpr unsigned kMenuItemDisabled = 0x0003;
inline constexpr unsigned kMenuItemChecked = 0x0008;
inline constexpr unsigned kMenuItemRadio = 0x0200;    // checked, it shows a circle instead of a check mark
inline constexpr unsigned kMenuItemDefault = 0x1000;  // shown in bold

class ColumnMenu {
 public:
  // The chosen item's command id, delivered to the owner once the menu has closed.
  using CommandCallback = void (*)(int command_id, void* user);

  explicit ColumnMenu(unsigned flags = kMenuFollowDark);
  ~ColumnMenu();
  ColumnMenu(const ColumnMenu&) = delete;
  ColumnMenu& operator=(const ColumnMenu&) = delete;

  // Replaces any previous menu by an empty one owned by `owner` and sets up its colours.
  int CreatePopup(QWidget* owner, CommandCallback on_command, void* user);
  // Inserts an item before `position` (an index, or with by_command 1 the item of that
  // command id; an unknown position appends). `value` is the caller's own; `icon_id` a
  // resource icon or -1. A `submenu` opens from the item: the popup menu takes it over and
  // draws its items too. A Tab in the text starts the accelerator text. 1 on success.
  int AddMenuItem(int position, int by_command, std::u16string_view text, unsigned state, int command_id,
                  std::uintptr_t value = 0, int icon_id = -1, QMenu* submenu = nullptr);
  int AddSeparator(int position);
  // 1 when the item was there and is gone.
  int RemoveMenuItem(int position, int by_command);
  void RemoveAll();
  // The state bits of an item; 0xFFFFFFFF when there is no such item.
  unsigned GetItemState(int position, int by_command) const;
  std::uintptr_t GetItemValue(int position, int by_command) const;
  int ItemCount() const;
  // Opens the menu at a screen point (absent: the cursor) and returns at once; the choice
  // arrives through the command callback.
  int ShowMenu(const QPoint* screen_point = nullptr);
  void DestroyPopup();

  QMenu* menu() const { return menu_; }
  const MenuPalette& palette() const { return painter_.palette(); }
  const MenuItemPainter& painter() const { return painter_; }
  unsigned flags() const { return flags_; }

 private:
  QAction* ActionAt(int position, int by_command) const;
  // Colours, fonts and sizes from the desktop's appearance and the owner's scale factor.
  void ApplyLook();
  void ApplyLookTo(QMenu* menu);

  unsigned flags_;
  QPointer<QWidget> owner_;
  QPointer<QMenu> menu_;
  CommandCallback on_command_ = nullptr;
  void* user_ = nullptr;
  MenuItemPainter painter_;
  std::unique_ptr<PopupMenuStyle> style_;  // outlives the menus that use it
};

}  // namespace quillmar::ui
