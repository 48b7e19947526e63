// A dialog described in code: its size and a table of controls in dialog units.
#pragma once

#include <QString>
#include <vector>

namespace quillmar::ui {

enum class ControlKind {
  kStatic,      // text label
  kIconStatic,  // label that shows an icon at its real size
  kPushButton,
  kDefPushButton,  // the button Enter presses
  kCheckBox,
  kRadioButton,
  kGroupBox,
  kEdit,          // one-line edit field
  kDropDownList,  // combo box whose text is chosen from its list
  kDropDown,      // editable combo box
  kListBox,
  kListView,  // multi-column list (item view)
};

// Control style bits that matter to this layer.
inline constexpr unsigned kStyleTabStop = 0x0001;
inline constexpr unsigned kStyleDisabled = 0x0002;
inline constexpr unsigned kStyleHidden = 0x0004;
inline constexpr unsigned kStyleCenter = 0x0010;       // text centred horizontally
inline constexpr unsigned kStyleRight = 0x0020;        // text right-aligned
inline constexpr unsigned kStyleCenterImage = 0x0040;  // text centred vertically
inline constexpr unsigned kStyleSorted = 0x0080;       // list and combo boxes keep their items sorted
inline constexpr unsigned kStyleBorder = 0x0100;
inline constexpr unsigned kStyleReadOnly = 0x0200;
inline constexpr unsigned kStyleTransparent = 0x0400;  // the control's background is not filled
inline constexpr unsigned kStyleSortedDescending = 0x0800;  // a report list starts sorted, first column descending

struct DialogControl {
  int id = -1;
  ControlKind kind = ControlKind::kStatic;
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  unsigned style = 0;
  QString text;
};

// Window style of the dialog itself.
inline constexpr unsigned kDialogResizable = 0x0001;
inline constexpr unsigned kDialogMinimizeBox = 0x0002;
inline constexpr unsigned kDialogMaximizeBox = 0x0004;

struct DialogTemplate {
  QString title;
  int width = 0, height = 0;  // client size in dialog units
  unsigned style = 0;
  std::vector<DialogControl> controls;
};

}  // namespace quillmar::ui
