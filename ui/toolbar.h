// A flat toolbar of icon buttons with tool tips, some showing their text beside the icon.
#pragma once

#include <QPointer>
#include <QToolBar>
#include <QtGlobal>
#include <map>

#include "ui/icon_image_list.h"

class QToolButton;

namespace quillmar::ui {

// Button styles.
inline constexpr int kButtonPlain = 0;
inline constexpr int kButtonSeparator = 1;
inline constexpr int kButtonShowText = 64;
// Info masks of SetButtonInfo.
inline constexpr unsigned kButtonInfoImage = 0x01;
inline constexpr unsigned kButtonInfoText = 0x02;
inline constexpr unsigned kButtonInfoState = 0x04;
inline constexpr unsigned kButtonInfoStyle = 0x08;
inline constexpr unsigned kButtonInfoData = 0x10;
// Button states.
inline constexpr int kButtonChecked = 0x01;
inline constexpr int kButtonPressed = 0x02;
inline constexpr int kButtonEnabled = 0x04;
inline constexpr int kButtonHidden = 0x08;
inline constexpr int kButtonIndeterminate = 0x10;  // greyed and not enabled
// Toolbar flag: after each added button, fit the toolbar's height to its buttons.
inline constexpr unsigned kToolbarFitHeight = 0x1;

class Toolbar {
 public:
  Toolbar() = default;
  ~Toolbar() { Destroy(); }
  Toolbar(const Toolbar&) = delete;
  Toolbar& operator=(const Toolbar&) = delete;

  // Sizes at 96 DPI; button size 0 = automatic. Clicks reach the parent dialog's OnCommand.
  int Create(QWidget* parent, unsigned flags, int icon_width, int icon_height, int button_width = 0,
             int button_height = 0);
  int AddIcon(int icon_id);
  int AddButton(int image, int command_id, quintptr data, const char16_t* text, int style);
  // Changes the fields named by `mask`. A text change without a text does nothing (1).
  int SetButtonInfo(int command_id, unsigned mask, int image, quintptr data, int style, int state,
                    const char16_t* text);
  // The changes callers make, by name. Each is SetButtonInfo with that mask, so a change that
  // includes the text does nothing without one.
  int SetButtonState(int command_id, int state);
  int SetButtonText(int command_id, const char16_t* text);
  int SetButtonImageAndText(int command_id, int image, const char16_t* text);
  int GetMaxHeight() const;
  int GetButtonsRight() const;
  void Rescale();
  void Destroy();

  QToolBar* bar() const { return bar_; }
  QToolButton* Button(int command_id) const;
  int ButtonState(int command_id) const;
  const IconImageList& images() const { return images_; }

 private:
  void ApplyState(QToolButton* button, int state);
  void FitHeight();

  unsigned flags_ = 0;
  IconImageList images_;  // normal and hot images are the same pictures
  double scale_ = 1.0;
  QPointer<QToolBar> bar_;
  std::map<int, QPointer<QToolButton>> buttons_;
};

}  // namespace quillmar::ui
