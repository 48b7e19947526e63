// Message numbers, command ids and notification codes shared by the dialog layer and its users.
#pragma once

#include <cstdint>

namespace quillmar::ui {

using MessageParam = std::uintptr_t;
using MessageLong = std::intptr_t;

// Messages delivered to Dialog::OnMessage. The numbers follow the classic window
// message numbering so that code written against it reads the same here.
inline constexpr unsigned kMsgDestroy = 0x0002;
inline constexpr unsigned kMsgSize = 0x0005;  // wParam: kSizeRestored/Minimized/Maximized, lParam: width | height << 16
inline constexpr unsigned kMsgTimer = 0x0113;  // wParam: timer id
inline constexpr unsigned kMsgDpiChanged = 0x02E0;  // wParam: new logical DPI
inline constexpr unsigned kMsgApp = 0x8000;  // first message number free for the program

inline constexpr MessageParam kSizeRestored = 0;
inline constexpr MessageParam kSizeMinimized = 1;
inline constexpr MessageParam kSizeMaximized = 2;

// Command ids with a meaning of their own.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdClose = 8;

// Notification codes passed with OnCommand.
inline constexpr int kNotifyClicked = 0;  // buttons, toolbar buttons, menu items
inline constexpr int kNotifySelChange = 1;  // combo box: the user chose another item
inline constexpr int kNotifyEditChange = 5;  // editable combo box: the user changed the text
inline constexpr int kNotifyTextChange = 0x0300;  // edit field: the text changed

constexpr MessageLong PackSize(int width, int height) {
  return static_cast<MessageLong>((static_cast<std::uint32_t>(height) & 0xFFFFu) << 16 |
                                  (static_cast<std::uint32_t>(width) & 0xFFFFu));
}
constexpr int LowWord(MessageLong value) { return static_cast<int>(static_cast<std::uint32_t>(value) & 0xFFFFu); }
constexpr int HighWord(MessageLong value) {
  return static_cast<int>((static_cast<std::uint32_t>(value) >> 16) & 0xFFFFu);
}

}  // namespace quillmar::ui
