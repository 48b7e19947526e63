// The main window's "I/O connection...": binds the I/O exports once and opens the window for the selected
// device.
#include "eip/io_access.h"
#include "eip/library_location.h"
#include "resources/io_string_table.h"
#include "storage/file_system.h"
#include "text/qt_text.h"
#include "viewer/io_connection_view.h"
#include "viewer/main_window.h"
#include "viewer/main_window_layout.h"

namespace quillmar {

void MainWindow::OpenIoConnection(DeviceKey key) {
  QString host;
  int port = 0;
  {
    std::lock_guard lock(session_.library().devices().mutex());
    const DeviceIdentity* record = key ? session_.library().devices().Find(key) : nullptr;
    if (record == nullptr) return;
    host = ToQString(record->address.view());
    port = static_cast<int>(record->port);
  }
  if (!io_access_) {
    io_access_ = std::make_unique<IoAccess>();
    const bool offered = io_access_->Load(options_.library_folder.IsEmpty()
                                              ? AccessLibraryFolder(ExecutableFolder().view()).view()
                                              : options_.library_folder.view());
    if (!offered) {
      io_access_.reset();
      SetItemText(kIdStatusText, texts().FormatText(kTextIoNotOffered));
      return;
    }
  }
  // One window at a time; a new device closes the one before (its outputs go Idle first).
  delete io_view_.data();
  io_view_ = new IoConnectionView(window(), io_access_->functions(), texts(), host, port);
  io_view_->setAttribute(Qt::WA_DeleteOnClose);
  io_view_->show();
  io_view_->raise();
  io_view_->activateWindow();
}

}  // namespace quillmar
