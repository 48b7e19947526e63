// The controls of the main window and of the options dialog: ids, kinds and places in dialog units.
#pragma once

#include "ui/dialog_template.h"

namespace quillmar {

// Controls of the main window.
enum MainControlId : int {
  kIdEPathForm = 1001,
  kIdTagForm = 1002,
  kIdValueTable = 1010,
  kIdService = 1011,
  kIdDevice = 1012,
  kIdClass = 1013,
  kIdInstance = 1014,
  kIdLink = 1015,
  kIdAttribute = 1016,
  kIdStatusText = 1017,
  kIdStatusErrorIcon = 1018,
  kIdStatusNormalIcon = 1019,
  kIdTag = 1020,
  kIdDeviceInfo = 1021,
  kIdCount = 1022,
  kIdDeviceLabel = 1024,
  kIdServiceLabel = 1025,
  kIdClassLabel = 1026,
  kIdInstanceLabel = 1027,
  kIdAttributeLabel = 1028,
  kIdTagLabel = 1029,
  kIdCountLabel = 1030,
};

// Toolbar commands.
enum MainCommand : int {
  kCommandPolling = 5000,
  kCommandReadOnce = 5001,
  kCommandOptions = 5002,
  kCommandSaveValues = 5003,
  kCommandSearch = 5004,
  kCommandLog = 5005,
  kCommandTrace = 5006,  // shows or hides the packet trace pane
  kCommandImportEds = 5007,
  kCommandAddDevice = 5008,        // asks a host by unicast and keeps it among the devices
  kCommandRemoveDevice = 5009,     // forgets a device added so
  kCommandAssignAddresses = 5010,  // the BOOTP/DHCP server for new devices
  kCommandDeviceHealth = 5011,     // the health view of the selected device
  kCommandGetDeviceEds = 5012,     // the selected device's own EDS file into the EDS folder
  kCommandResetDevice = 5013,      // an Identity Reset of the selected device, once confirmed
  kCommandIoConnection = 5014,     // opens the I/O connection window of the selected device
};

// Controls of the options dialog.
enum OptionsControlId : int {
  kIdOptionsOk = 1003,
  kIdStartPolling = 1007,
  kIdCheckUpdates = 1008,
  kIdOptionsCancel = 1009,
  kIdRefreshRate = 1016,
  kIdMilliseconds = 1033,
  kIdRefreshLabel = 1034,
  kIdInterfaceLabel = 1035,
  kIdInterface = 1036,
  kIdEPathCipOrder = 1037,
  kIdKeepConnection = 1038,  // beyond the dialog's original controls
  kIdCombineReads = 1039,
  kIdSearchRangeLabel = 1040,
  kIdSearchRange = 1041,
  kIdSearchRangeProblem = 1042,  // why the range does not read; empty while it does
  kIdMessagingLabel = 1043,
  kIdMessaging = 1044,  // the messaging of devices without a choice of their own
};

// The main window is 582 by 277 dialog units and may not shrink below 520 by 250.
ui::DialogTemplate MainWindowTemplate();
// The options dialog, 356 by 234 dialog units.
ui::DialogTemplate OptionsDialogTemplate();

}  // namespace quillmar
