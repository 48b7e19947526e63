// Control tables of the two dialogs; texts are set from the string table when they open.
#include "viewer/main_window_layout.h"

namespace quillmar {

using ui::ControlKind;

// Describes the main window and the options dialog as plain data. Each function fills a fresh
// DialogTemplate with a size and a list of controls and returns it by value, so no state is shared
// between calls. A control row gives id, kind, left, top, width, height and style, in dialog
// units. The window code finds its controls by these ids, so a row and its id must change
// together.
ui::DialogTemplate MainWindowTemplate() {
  ui::DialogTemplate t;
  t.width = 582;
  t.height = 277;
  // The template holds no minimum size; the 520 by 250 limit named in the header has to be kept
  // elsewhere.
  t.style = ui::kDialogResizable | ui::kDialogMinimizeBox | ui::kDialogMaximizeBox;
  const unsigned v = ui::kStyleCenterImage;
  // The table ends at 5 + 570 = 575 across and 170 + 100 = 270 down, which leaves 7 units free on
  // both sides. The two status icons share one rectangle on purpose: RenderStatus picks which of
  // them shows.
  t.controls = {
      {kIdDeviceLabel, ControlKind::kStatic, 5, 25, 35, 14, v, {}},
      {kIdDevice, ControlKind::kDropDownList, 45, 26, 200, 231, ui::kStyleSorted | ui::kStyleTabStop, {}},
      {kIdDeviceInfo, ControlKind::kStatic, 250, 25, 325, 14, v, {}},
      {kIdEPathForm, ControlKind::kRadioButton, 5, 50, 240, 14, ui::kStyleTabStop, {}},
      {kIdTagForm, ControlKind::kRadioButton, 260, 50, 240, 14, ui::kStyleTabStop, {}},
      // The request labels are 40 units wide so that the longest of the three languages fits.
      {kIdServiceLabel, ControlKind::kStatic, 15, 70, 40, 14, 0, {}},
      {kIdService, ControlKind::kDropDown, 60, 71, 185, 149, ui::kStyleSorted | ui::kStyleTabStop, {}},
      {kIdClassLabel, ControlKind::kStatic, 15, 90, 40, 14, 0, {}},
      {kIdClass, ControlKind::kEdit, 60, 90, 60, 14, ui::kStyleBorder | ui::kStyleTabStop, {}},
      {kIdInstanceLabel, ControlKind::kStatic, 15, 110, 40, 14, 0, {}},
      {kIdInstance, ControlKind::kEdit, 60, 110, 60, 14, ui::kStyleBorder | ui::kStyleTabStop, {}},
      {kIdAttributeLabel, ControlKind::kStatic, 15, 130, 40, 14, 0, {}},
      {kIdAttribute, ControlKind::kEdit, 60, 130, 60, 14, ui::kStyleBorder | ui::kStyleTabStop, {}},
      {kIdTagLabel, ControlKind::kStatic, 270, 70, 40, 14, 0, {}},
      {kIdTag, ControlKind::kEdit, 315, 70, 185, 14, ui::kStyleBorder | ui::kStyleTabStop, {}},
      {kIdCountLabel, ControlKind::kStatic, 270, 90, 40, 14, 0, {}},
      {kIdCount, ControlKind::kEdit, 315, 90, 60, 14, ui::kStyleBorder | ui::kStyleTabStop, {}},
      {kIdValueTable, ControlKind::kListView, 5, 170, 570, 100, ui::kStyleBorder | ui::kStyleTabStop, {}},
      {kIdLink, ControlKind::kStatic, 320, 5, 71, 14, ui::kStyleCenter | v, {}},
      {kIdStatusErrorIcon, ControlKind::kIconStatic, 5, 153, 20, 20, 0, {}},
      {kIdStatusNormalIcon, ControlKind::kIconStatic, 5, 153, 20, 20, 0, {}},
      {kIdStatusText, ControlKind::kStatic, 17, 150, 553, 14, v, {}},
  };
  return t;
}

ui::DialogTemplate OptionsDialogTemplate() {
  ui::DialogTemplate t;
  t.width = 356;
  t.height = 234;
  t.controls = {
      // Labels 75 units wide: "Aktualisierungsrate" needs more than the 65 of the English layout.
      {kIdInterfaceLabel, ControlKind::kStatic, 5, 5, 75, 14, 0, {}},
      {kIdInterface, ControlKind::kDropDownList, 85, 6, 265, 262, ui::kStyleSorted | ui::kStyleTabStop, {}},
      {kIdRefreshLabel, ControlKind::kStatic, 5, 25, 75, 14, 0, {}},
      {kIdRefreshRate, ControlKind::kEdit, 85, 25, 60, 14, ui::kStyleBorder | ui::kStyleTabStop, {}},
      {kIdMilliseconds, ControlKind::kStatic, 148, 25, 20, 14, 0, {}},
      {kIdStartPolling, ControlKind::kCheckBox, 5, 50, 345, 14, ui::kStyleTabStop, {}},
      {kIdCheckUpdates, ControlKind::kCheckBox, 5, 70, 345, 14, ui::kStyleTabStop, {}},
      {kIdEPathCipOrder, ControlKind::kCheckBox, 5, 90, 345, 14, ui::kStyleTabStop, {}},
      {kIdKeepConnection, ControlKind::kCheckBox, 5, 110, 345, 14, ui::kStyleTabStop, {}},
      {kIdCombineReads, ControlKind::kCheckBox, 5, 130, 345, 14, ui::kStyleTabStop, {}},
      {kIdSearchRangeLabel, ControlKind::kStatic, 5, 150, 75, 14, 0, {}},
      {kIdSearchRange, ControlKind::kEdit, 85, 150, 265, 14, ui::kStyleBorder | ui::kStyleTabStop, {}},
      {kIdSearchRangeProblem, ControlKind::kStatic, 85, 168, 265, 14, 0, {}},
      {kIdMessagingLabel, ControlKind::kStatic, 5, 188, 75, 14, 0, {}},
      {kIdMessaging, ControlKind::kDropDownList, 85, 188, 265, 60, ui::kStyleTabStop, {}},
      {kIdOptionsOk, ControlKind::kDefPushButton, 225, 215, 60, 14, ui::kStyleTabStop, {}},
      {kIdOptionsCancel, ControlKind::kPushButton, 291, 215, 60, 14, ui::kStyleTabStop, {}},
  };
  return t;
}

}  // namespace quillmar
