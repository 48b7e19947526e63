// The dialog object every window of the program is built on: modal run, close protocol,
// messages, timers, minimum size, placement text and operations on its controls by id.
#pragma once

#include <QPointer>
#include <QRect>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "text/wide_string.h"
#include "ui/dialog_template.h"
#include "ui/message_port.h"
#include "ui/window_messages.h"
#include "ui/window_placement.h"

class QDialog;
class QWidget;

namespace quillmar::ui {

class DialogWindow;

// Dialog flags. kDialogModeless and kDialogTemplateFont only complete the toolkit's flag set:
// no dialog passes them and the dialog does not act on them (every dialog here is modal, and
// the platform font is always used).
inline constexpr unsigned kDialogModeless = 0x01;      // closing would destroy the window at once
inline constexpr unsigned kDialogDeleteSelf = 0x02;    // the object deletes itself after closing
inline constexpr unsigned kDialogTemplateFont = 0x04;  // would prefer the template's font
inline constexpr unsigned kDialogStartHidden = 0x08;   // the first show is suppressed
inline constexpr unsigned kDialogFollowDark = 0x10;    // follow the desktop's dark colour scheme
inline constexpr unsigned kDialogDarkActive = 0x20;    // dark colours are in use (kept by the dialog)

// Unit flag of SetMinimumSize.
inline constexpr int kUnitDialog = 1;
inline constexpr int kUnitPixels96 = 0;

// SavePlacement flag: save an invisible window with its show state, not as hidden.
inline constexpr unsigned kPlacementSaveInvisible = 0x040;
// RestorePlacement flags.
inline constexpr unsigned kPlacementKeepSize = 0x001;
inline constexpr unsigned kPlacementAllowMinimized = 0x002;
inline constexpr unsigned kPlacementNoReposition = 0x004;
inline constexpr unsigned kPlacementKeepPosition = 0x008;
inline constexpr unsigned kPlacementAllowHidden = 0x010;
inline constexpr unsigned kPlacementForceHidden = 0x020;
inline constexpr unsigned kPlacementForceMinNoActive = 0x080;
inline constexpr unsigned kPlacementBottomRightOnScreen = 0x100;
inline constexpr unsigned kPlacementSkipScreenTest = 0x200;

class Dialog {
 public:
  Dialog();
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Builds the window from the template and runs it modally; returns the value given to
  // Close, or -1 when the dialog could not start or OnInitDialog refused.
  int RunModal(const DialogTemplate& dialog_template, unsigned flags, QWidget* owner);
  // Asks CanClose; when it agrees, ends the dialog with `result`.
  void Close(int result);

  int SetIcons(int icon_id);
  // Minimum client size in dialog units (unit 1) or in 96-DPI pixels; follows the screen's scale.
  int SetMinimumSize(int width, int height, int unit);
  // The placement text of the window (or of `explicit_rect`, shown); 0 when there is no window.
  int SavePlacement(WideString* text, const QRect* explicit_rect, unsigned flags) const;
  // Applies a stored placement text; 1 when it was applied.
  int RestorePlacement(std::u16string_view text, unsigned flags);

  // --- dialog items by control id (window thread) ---
  void SetTitle(std::u16string_view text);
  int SetItemText(int id, std::u16string_view text);
  int SetItemInt(int id, long long value, bool is_signed);
  // May also be called from another thread: the text is then read on the window's thread
  // (which must keep dispatching events). 1 when the item exists.
  int GetItemText(int id, WideString* text);
  int GetItemInt(int id, long long* value, bool is_signed);
  QWidget* GetItem(int id) const;
  void EnableItem(int id, bool enable);
  void ShowItem(int id, int show);
  void CheckItem(int id, int state);
  int IsItemChecked(int id) const;
  void CheckRadio(int first_id, int last_id, int chosen_id);
  // Delivers a control message to the item's hooks; 0 when none answered.
  MessageLong SendItemMessage(int id, unsigned message, MessageParam wparam, MessageLong lparam);

  // --- messages and timers ---
  // Any thread: posts a message for OnMessage; 0 when the window is gone.
  int PostMessage(unsigned message, MessageParam wparam, MessageLong lparam);
  // Any thread: runs `call` on the window's thread and waits for its result.
  int CallOnWindowThread(std::function<MessageLong()> call, MessageLong* result);
  // The port worker threads keep to reach this window after it may be gone.
  std::shared_ptr<MessagePort> port() const { return port_; }
  // A repeating timer delivering kMsgTimer with its id; setting an id again restarts it.
  int SetTimer(int id, int milliseconds);
  int KillTimer(int id);

  QDialog* window() const;
  unsigned flags() const { return flags_; }
  QSize minimum_size() const { return minimum_; }

  // Delivers a command from a control to the dialog that holds it.
  static int SendCommand(QWidget* source, int id, int code);
  static int ControlIdOf(const QWidget* control);
  static Dialog* DialogOf(const QWidget* widget);

 protected:
  // 1: the system sets the focus; 2: the operation has set it; 0: abort (closes with -1).
  virtual int OnInitDialog() { return 1; }
  virtual int CanClose(int /*result*/) { return 1; }
  virtual int OnCommand(int id, int code);
  virtual int OnCloseRequest();
  virtual MessageLong OnMessage(unsigned message, MessageParam wparam, MessageLong lparam);
  virtual void OnDestroy() { OnMessage(kMsgDestroy, 0, 0); }
  virtual void UpdateTheme();
  // Creates the widget of one template control; the base makes the standard widgets.
  virtual QWidget* CreateControl(const DialogControl& control, QWidget* parent);

 private:
  friend class DialogWindow;
  void BuildControls(const DialogTemplate& dialog_template);
  void ConnectCommands(QWidget* widget, int id);
  void ComputeMinimumSize();
  void CheckDpi();
  void DeliverTimer(int qt_timer_id);
  WindowPlacement CurrentPlacement() const;
  void ApplyShowCommand(int show);
  void RepositionOnScreen();

  QPointer<DialogWindow> window_;
  std::shared_ptr<MessagePort> port_;
  std::map<int, QPointer<QWidget>> items_;
  std::map<int, int> timers_;  // our id -> Qt timer id
  unsigned flags_ = 0;
  int min_request_width_ = 0, min_request_height_ = 0, min_request_unit_ = kUnitPixels96;
  bool has_min_request_ = false;
  int last_dpi_ = 0;
  QSize minimum_{-1, -1};
  int result_ = 0;
  bool delete_after_close_ = false;
};

}  // namespace quillmar::ui
