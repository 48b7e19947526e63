// quillmar-cli set-ip, reset, upload-eds and health against a simulated device on loopback that
// serves the TCP/IP Interface, Identity Reset, File Object and counter objects.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/cli/cli_process.h"
#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

using testing::RunCli;

class CliCommissioningTest : public ::testing::Test {
 protected:
  void Start(simulator::CommissioningConfig commissioning) {
    discovery_port_ = testing::FreeUdpPort();
    simulator::SimulatorConfig config;
    config.identity.productName = "Line 7 Adapter";
    config.commissioning = std::move(commissioning);
    device_ = testing::StartSimulator(config, "127.0.0.37", discovery_port_);
    ASSERT_TRUE(device_);
    target_ = QStringLiteral("127.0.0.37:%1").arg(device_->tcpPort());
  }
  // The interface configuration's bytes as the device holds them.
  std::vector<std::uint8_t> Attribute(std::uint16_t attribute) {
    const testing::CliRun run = RunCli({"read", target_, "--class", "0xF5", "--instance", "1", "--attribute",
                                        QString::number(attribute), "--format", "json"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QString hex = QJsonDocument::fromJson(run.out.toUtf8()).array()[0].toObject()["hex"].toString();
    std::vector<std::uint8_t> bytes;
    const QByteArray raw = QByteArray::fromHex((hex.startsWith("0x") ? hex.mid(2) : hex).toLatin1());
    bytes.assign(raw.begin(), raw.end());
    return bytes;
  }

  std::uint16_t discovery_port_ = 0;
  std::unique_ptr<simulator::DeviceSimulator> device_;
  QString target_;
};

TEST_F(CliCommissioningTest, SetIpShowsWhatItWouldSendAndSendsItOnlyWithYes) {
  Start({});
  const QStringList change = {"set-ip",    target_,        "--config-control", "static",
                              "--address", "127.0.0.37/8", "--gateway",        "127.0.0.1",
                              "--dns",     "127.0.0.53",   "--host-name",      "line7"};
  const testing::CliRun dry = RunCli(change);
  EXPECT_EQ(dry.status, 1);
  EXPECT_TRUE(
      dry.out.contains("attribute 5, interface configuration: 127.0.0.37 mask 255.0.0.0 gateway 127.0.0.1"))
      << dry.out.toStdString();
  EXPECT_TRUE(dry.out.contains("Nothing was sent"));
  // Still the factory's BOOTP and address.
  EXPECT_EQ(Attribute(3), (std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x00}));

  const testing::CliRun sent =
      RunCli(change + QStringList{"--yes", "--discovery-port", QString::number(discovery_port_)});
  EXPECT_EQ(sent.status, 0) << sent.out.toStdString() << sent.err.toStdString();
  EXPECT_EQ(sent.out.count("accepted"), 3) << sent.out.toStdString();
  EXPECT_EQ(Attribute(3), (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x00}));
  // IP, mask, gateway, name servers as UDINTs, then an empty domain STRING.
  EXPECT_EQ(Attribute(5),
            (std::vector<std::uint8_t>{0x25, 0x00, 0x00, 0x7F, 0x00, 0x00, 0x00, 0xFF, 0x01, 0x00, 0x00,
                                       0x7F, 0x35, 0x00, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  // The device is looked for at its new address (here the one it already has on loopback).
  EXPECT_TRUE(sent.out.contains("The device answers at 127.0.0.37")) << sent.out.toStdString();
  // "line7": length 5, the characters, a pad byte.
  EXPECT_EQ(Attribute(6), (std::vector<std::uint8_t>{0x05, 0x00, 'l', 'i', 'n', 'e', '7', 0x00}));
}

TEST_F(CliCommissioningTest, ARefusedValueIsShownWithItsReasonAndNothingElseStaysChanged) {
  simulator::CommissioningConfig config;
  config.settable = false;
  Start(config);
  const testing::CliRun refused = RunCli({"set-ip", target_, "--host-name", "line7", "--yes"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.out.contains("attribute 6: 0x0E Attribute not settable")) << refused.out.toStdString();
  device_.reset();

  // The method is accepted, then the address refused: the method is set back.
  Start({});
  const testing::CliRun partly = RunCli({"set-ip", target_, "--config-control", "static", "--address",
                                         "0.0.0.0/8", "--gateway", "0.0.0.1", "--yes"});
  EXPECT_EQ(partly.status, 1);
  EXPECT_TRUE(partly.out.contains("attribute 3: accepted (set back to its previous value)"))
      << partly.out.toStdString();
  EXPECT_TRUE(partly.out.contains("attribute 5: 0x09 Invalid attribute value"));
  EXPECT_EQ(Attribute(3), (std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x00}));
}

TEST_F(CliCommissioningTest, ResetNamesTheDeviceAndSaysWhatItAnswered) {
  Start({});
  const testing::CliRun dry = RunCli({"reset", target_, "--type", "1"});
  EXPECT_EQ(dry.status, 1);
  EXPECT_TRUE(
      dry.out.contains("Reset type 1 (back to the factory's defaults) of \"Line 7 Adapter\" at " + target_))
      << dry.out.toStdString();
  const testing::CliRun done = RunCli(
      {"reset", target_, "--type", "1", "--yes", "--discovery-port", QString::number(discovery_port_)});
  EXPECT_EQ(done.status, 0) << done.out.toStdString();
  EXPECT_TRUE(done.out.contains("Reset: accepted"));
  EXPECT_TRUE(done.out.contains("The device answers again at 127.0.0.37"));
  const testing::CliRun not_offered = RunCli({"reset", target_, "--type", "2", "--yes"});
  EXPECT_EQ(not_offered.status, 1);
  EXPECT_TRUE(not_offered.out.contains("Reset: 0x20 Invalid parameter"));
}

TEST_F(CliCommissioningTest, UploadEdsWritesTheDevicesFileOrSaysItHasNone) {
  simulator::CommissioningConfig config;
  std::string eds = "[File]\nDescText = \"Line 7\";\n";
  eds += std::string(700, 'x');  // several transfers
  config.edsFile = std::vector<std::uint8_t>(eds.begin(), eds.end());
  Start(config);
  testing::TempFolder folder;
  const testing::CliRun run =
      RunCli({"upload-eds", target_, "--to", QString::fromStdString(folder.path().string())});
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(testing::TempFolder::ReadFile(folder / "device_0001_0001_r1.eds"), eds);
  device_.reset();

  Start({});
  const testing::CliRun none =
      RunCli({"upload-eds", target_, "--to", QString::fromStdString(folder.path().string())});
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(none.err.contains("has no File Object")) << none.err.toStdString();
}

TEST_F(CliCommissioningTest, HealthShowsStatusCountersLinkAndTimeout) {
  Start({});
  const testing::CliRun run = RunCli({"health", target_, "--format", "json"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const QJsonArray values = QJsonDocument::fromJson(run.out.toUtf8()).array();
  QMap<QString, QString> by_name;
  for (const auto& value : values)
    by_name[value.toObject()["name"].toString()] = value.toObject()["value"].toString();
  EXPECT_TRUE(by_name["Status"].startsWith("0x0000 (not configured")) << by_name["Status"].toStdString();
  EXPECT_EQ(by_name["Interface speed"], "100 Mbit/s");
  EXPECT_EQ(by_name["Interface flags"], "0x00000003 (link up, full duplex)");
  EXPECT_EQ(by_name["Connection time-outs"], "3");
  EXPECT_EQ(by_name["FCS errors"], "5");
  EXPECT_EQ(by_name["Encapsulation inactivity time-out"], "120 s");
}

TEST(CliBootpTest, ThenStaticIsOfferedAndItsPortGoesOnlyWithIt) {
  const testing::CliRun help = RunCli({"bootp", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.contains("--then-static [--discovery-port P]")) << help.out.toStdString();
  struct Case {
    QStringList words;
    const char* error;
  };
  const Case cases[] = {
      {{"--discovery-port", "44818"}, "--discovery-port goes with --then-static"},
      {{"--then-static", "--discovery-port", "0"}, "--discovery-port takes a port number"},
      {{"--then-static", "--discovery-port", "70000"}, "--discovery-port takes a port number"},
  };
  for (const Case& c : cases) {
    const testing::CliRun run = RunCli(
        QStringList{"bootp", "--interface", "qm-absent0", "--assign", "02:00:5e:10:00:01=192.0.2.20/24"} +
        c.words);
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
  }
  // Well formed: the interface that is not there is what stops it, before anything is served.
  const testing::CliRun absent = RunCli(
      {"bootp", "--interface", "qm-absent0", "--assign", "02:00:5e:10:00:01=192.0.2.20/24", "--then-static"});
  EXPECT_EQ(absent.status, 1) << absent.err.toStdString();
}

}  // namespace
}  // namespace quillmar
