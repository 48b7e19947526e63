// The I/O connection window on the offscreen platform against the demo device: live input rows,
// timing figures, Run only after the question that names device and assembly, Idle on Close.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "eip/io_access.h"
#include "resources/io_string_table.h"
#include "tests/common/loopback_devices.h"
#include "tools/simulator/demo_device.h"
#include "tools/simulator/device_simulator.h"
#include "viewer/io_connection_view.h"

namespace quillmar {
namespace {

template <typename Condition>
bool Within(int milliseconds, Condition condition) {
  for (int waited = 0; waited < milliseconds; waited += 20) {
    if (condition()) return true;
    QTest::qWait(20);
  }
  return condition();
}

class IoConnectionViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(access_.Load(testing::LibraryFolder()));
    simulator::SimulatorConfig config;
    const std::vector<std::string> options = {"--assembly",         "100:8",
                                              "--assembly",         "150:4",
                                              "--assembly",         "198:0",
                                              "--connection-point", "exclusive-owner:150:100",
                                              "--connection-point", "input-only:198:100",
                                              "--moving-input",     "100",
                                              "--mirror-output",    "150:100@4"};
    ASSERT_EQ(simulator::applyOptions(options, config), "");
    device_ = testing::StartSimulator(config);
    view_ = std::make_unique<IoConnectionView>(
        nullptr, access_.functions(), texts_, QString::fromStdString(device_->address()), device_->tcpPort());
    local_ = testing::NextLoopbackAddress();
    view_->findChild<QLineEdit*>("localAddress")->setText(QString::fromStdString(local_));
    view_->preset(EtherNetIP_IoExclusiveOwner, "100:8", "150:4", 10);
  }
  void TearDown() override { view_.reset(); }

  QString Cell(int row, int column) const {
    const auto* item = view_->inputTable()->item(row, column);
    return item ? item->text() : QString();
  }

  IoAccess access_;
  ResourceTextSource texts_;
  std::unique_ptr<simulator::DeviceSimulator> device_;
  std::unique_ptr<IoConnectionView> view_;
  std::string local_;
};

TEST_F(IoConnectionViewTest, InputsGoLiveAndRunComesOnlyAfterTheQuestion) {
  view_->show();
  view_->outputEdit()->setText("11223344");
  view_->open();
  ASSERT_TRUE(Within(3000, [&] { return view_->isOpen() && view_->inputTable()->rowCount() == 4; }))
      << view_->messageLabel()->text().toStdString();
  EXPECT_EQ(view_->stateLabel()->text(), "Open");
  EXPECT_TRUE(view_->runIdleLabel()->text().startsWith("Idle"));
  // The counter moves in the first word; Idle leaves the outputs' word at zero.
  const QString before = Cell(0, 2);
  ASSERT_TRUE(Within(1000, [&] { return Cell(0, 2) != before; }));
  EXPECT_EQ(Cell(2, 2), "0x0000");

  QString asked;
  view_->setConfirm([&](const QString& question) {
    asked = question;
    return false;
  });
  view_->askForRun();
  EXPECT_NE(asked.indexOf(QString::fromStdString(device_->address())), -1) << asked.toStdString();
  EXPECT_NE(asked.indexOf("150"), -1) << asked.toStdString();
  QTest::qWait(100);
  EXPECT_EQ(device_->ioAdapter()->view().o2tRunPackets, 0u);

  view_->setConfirm([](const QString&) { return true; });
  view_->askForRun();
  ASSERT_TRUE(Within(1000, [&] { return Cell(2, 2) == "0x2211"; }));  // the outputs applied, low byte first
  EXPECT_TRUE(view_->runIdleLabel()->text().startsWith("Run"));

  view_->closeConnection();
  EXPECT_FALSE(device_->ioAdapter()->view().ownerRun);
  EXPECT_EQ(device_->ioAdapter()->view().connections, 0u);
  EXPECT_EQ(view_->stateLabel()->text(), "Closed");
}

TEST_F(IoConnectionViewTest, ARefusalIsNamedAndALostConnectionSaysSo) {
  view_->preset(EtherNetIP_IoExclusiveOwner, "100:6", "150:4", 10);
  view_->open();
  ASSERT_TRUE(Within(3000, [&] { return !view_->messageLabel()->text().isEmpty(); }));
  EXPECT_NE(view_->messageLabel()->text().indexOf("0x0109"), -1)
      << view_->messageLabel()->text().toStdString();
  EXPECT_FALSE(view_->isOpen());

  view_->preset(EtherNetIP_IoInputOnly, "100:8", "198", 10);
  view_->open();
  ASSERT_TRUE(Within(3000, [&] { return view_->isOpen(); }));
  EXPECT_FALSE(view_->runButton()->isEnabled());  // input only drives nothing
  device_->ioAdapter()->stop();
  EXPECT_TRUE(Within(2000, [&] { return view_->stateLabel()->text().startsWith("Timed out"); }));
}

}  // namespace
}  // namespace quillmar
