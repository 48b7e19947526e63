// A popup menu of checkable items in the colours of the light or dark appearance; the report
// list opens it on its header to show and hide columns.
#pragma once

#include <QColor>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <string_view>
#include <vector>

class QAction;
class QPalette;
class QWidget;

namespace quillmar::ui {

// Menu flags.
inline constexpr unsigned kMenuExtraHeight = 0x1;  // every item gets 8 extra pixels (96 DPI) of height
inline constexpr unsigned kMenuForceDark = 0x2;
inline constexpr unsigned kMenuForceLight = 0x4;
inline constexpr unsigned kMenuFollowDark = 0x8;  // dark while the desktop's appearance is dark

// Item states.
inline constexpr unsigned kMenuItemDisabled = 0x0003;
inline constexpr unsigned kMenuItemChecked = 0x0008;
inline constexpr unsigned kMenuItemDefault = 0x1000;  // shown in bold

// Colours of the menu.
struct MenuPalette {
  bool dark = false;
  QColor highlight_fill;
  QColor gradient_start;
  QColor gradient_end;
  QColor background;
  QColor text;
  QColor disabled_text;
  QColor check_mark;
  QColor separator;
  QColor icon_column;
};

// Moves every channel c of `colour` to c + amount x (255 - c), clamped to 0..255; an amount
// outside -1 < amount <= 1 leaves the colour as it is.
QColor BlendColour(const QColor& colour, double amount);

// The palette for the menu flags and the appearance that `system` (the application's
// palette) describes.
MenuPalette ChooseMenuPalette(unsigned flags, const QPalette& system);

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
  // command id; an unknown position appends). `value` is the caller's own. 1 on success.
  int AddMenuItem(int position, int by_command, std::u16string_view text, unsigned state, int command_id,
                  std::uintptr_t value = 0, int icon_id = -1);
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
  const MenuPalette& palette() const { return palette_; }
  unsigned flags() const { return flags_; }

 private:
  QAction* ActionAt(int position, int by_command) const;
  void ApplyPalette();

  unsigned flags_;
  QPointer<QWidget> owner_;
  QPointer<QMenu> menu_;
  CommandCallback on_command_ = nullptr;
  void* user_ = nullptr;
  MenuPalette palette_;
};

}  // namespace quillmar::ui
