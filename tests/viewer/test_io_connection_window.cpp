// "I/O connection..." from the real main window's toolbar on the demo device: the window opens for the
// selected device, its inputs go live, and a screenshot is kept for a look by eye.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>

#include "app/demo_run.h"
#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"
#include "tests/viewer/window_test_support.h"
#include "text/qt_text.h"
#include "tools/simulator/demo_device.h"
#include "viewer/io_connection_view.h"
#include "viewer/main_window.h"
#include "viewer/main_window_layout.h"

namespace quillmar {
namespace {

TEST(IoConnectionWindow, TheToolbarOpensTheDemoDevicesConnection) {
  testing::TempFolder folder;
  ::setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
  simulator::DemoDevice demo(0);
  ASSERT_EQ(demo.start(), "");
  MainWindowOptions options = testing::WindowOptions(demo.discoveryPort(), folder.path());
  UseDemoDevice(options, demo.discoveryPort());
  options.start_polling = false;
  MainWindow window(std::move(options));
  const std::string local = testing::NextLoopbackAddress();
  testing::RunWindowThenClose(window, [&] {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          window.DoCommand(kCommandIoConnection, ui::kNotifyClicked);
          return window.io_view() != nullptr;
        },
        10000));
    IoConnectionView& view = *window.io_view();
    EXPECT_TRUE(view.windowTitle().contains("127.0.0.1")) << view.windowTitle().toStdString();
    view.findChild<QLineEdit*>("localAddress")->setText(QString::fromStdString(local));
    view.outputEdit()->setText("0A0B0C0D");
    view.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.isOpen() && view.inputTable()->rowCount() == 4; }, 5000))
        << view.messageLabel()->text().toStdString();
    view.setConfirm([](const QString&) { return true; });
    view.askForRun();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.inputTable()->item(2, 2) && view.inputTable()->item(2, 2)->text() == "0x0B0A"; },
        3000));
    view.resize(720, 640);
    QTest::qWait(500);
    const QString shots = ToQString(testing::LibraryFolder()) + QStringLiteral("../screenshots");
    QDir().mkpath(shots);
    view.grab().save(shots + QStringLiteral("/io_connection_view.png"));
    view.closeConnection();
  });
  demo.stop();
}

}  // namespace
}  // namespace quillmar
