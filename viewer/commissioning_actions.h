// Opening the commissioning dialogs of the main window: "Assign addresses..." and the health
// view of the selected device; each stays open beside the window, once.
#pragma once

#include "core/request.h"

class QWidget;

namespace quillmar {

class ViewerSession;

void OpenAssignAddresses(QWidget* owner, ViewerSession& session);
// False when no device is selected (key 0) or it is no longer in the list.
bool OpenDeviceHealth(QWidget* owner, ViewerSession& session, DeviceKey key);

}  // namespace quillmar
