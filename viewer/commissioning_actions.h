// The main window's commissioning commands: "Assign addresses..." and the health view open
// beside the window, once; "Get EDS from device" and "Reset device..." work off the window
// thread and say in the status line what came of them.
#pragma once

#include <functional>

#include "core/request.h"
#include "text/wide_string.h"

class QWidget;

namespace quillmar {

class ViewerSession;

// What an action hands back to the window, on the window thread.
struct ActionFeedback {
  std::function<void(const WideString& text, bool error)> show;  // a line for the status line
  std::function<void()> eds_read;  // the EDS library was read anew: meanings may have changed
};

void OpenAssignAddresses(QWidget* owner, ViewerSession& session);
// False when no device is selected (key 0) or it is no longer in the list.
bool OpenDeviceHealth(QWidget* owner, ViewerSession& session, DeviceKey key);
// Uploads the selected device's EDS file into the EDS folder and reads the folder anew. Says
// so when no device is selected.
void GetDeviceEds(QWidget* owner, ViewerSession& session, DeviceKey key, ActionFeedback feedback);
// Asks to confirm the reset (naming the device, its product and address, with the type), then
// sends it and looks for the device again. Says so when no device is selected.
void ResetDevice(QWidget* owner, ViewerSession& session, DeviceKey key, ActionFeedback feedback);
// Closes the commissioning dialogs and waits for every device action still running, so that
// none of them uses the session after the window has let it go. For the window's shutdown.
void StopDeviceActions(QWidget* owner);

}  // namespace quillmar
