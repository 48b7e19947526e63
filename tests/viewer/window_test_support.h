// What the window tests share: the window on the test's own devices and folder, and a run
// of its loop that ends by closing it as a user would.
#pragma once

#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"
#include "viewer/main_window.h"

namespace quillmar::testing {

// The search goes to `broadcast` on the devices' port; aliases live in `folder`; every file
// dialog is cancelled.
inline MainWindowOptions WindowOptions(std::uint16_t discovery_port, const std::filesystem::path& folder,
                                       std::u16string_view broadcast = u"127.255.255.255") {
  MainWindowOptions options;
  options.broadcast_override = WideString(broadcast);
  options.discovery_port = discovery_port;
  options.library_folder = LibraryFolder();
  options.alias_file = WideString(Wide(folder / "Quillmar.xml"));
  options.file_dialog = [](QWidget*, const ui::FileDialogRequest&, WideString*, int*) { return 0; };
  return options;
}

// Runs `steps` inside the window's own loop, then closes the window.
inline void RunWindowThenClose(MainWindow& window, const std::function<void()>& steps) {
  QTimer::singleShot(0, [&] {
    steps();
    window.Close(0);
  });
  window.Run();
}

}  // namespace quillmar::testing
