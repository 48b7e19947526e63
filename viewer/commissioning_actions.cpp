// The main window's commissioning commands: each opens its dialog beside the window.
#include "viewer/commissioning_actions.h"

#include <mutex>

#include "core/viewer_session.h"
#include "eip/access_library.h"
#include "viewer/assign_addresses_dialog.h"
#include "viewer/health_dialog.h"

namespace quillmar {
namespace {

void ShowBeside(QDialog* dialog) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

}  // namespace

void OpenAssignAddresses(QWidget* owner, ViewerSession& session) {
  // One server per program: a second dialog would only find the port taken.
  if (auto* open = owner->findChild<AssignAddressesDialog*>()) {
    open->raise();
    open->activateWindow();
    return;
  }
  AssignAddressesSetup setup;
  setup.discovery_port = session.setup().discovery_port;
  ShowBeside(new AssignAddressesDialog(owner, session.library(), session.texts(), std::move(setup)));
}

bool OpenDeviceHealth(QWidget* owner, ViewerSession& session, DeviceKey key) {
  std::unique_ptr<DeviceIdentity> copy;
  {
    std::lock_guard lock(session.library().devices().mutex());
    if (const DeviceIdentity* record = key ? session.library().devices().Find(key) : nullptr)
      copy = std::make_unique<DeviceIdentity>(*record);
  }
  if (!copy) return false;
  ShowBeside(new HealthDialog(owner, session.library(), *copy, session.texts()));
  return true;
}

}  // namespace quillmar
