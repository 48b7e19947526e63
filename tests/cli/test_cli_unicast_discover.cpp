// quillmar-cli discover beyond the broadcast: --host and --range against simulators on loopback
// addresses of their own.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstdio>
#include <set>

#include "tests/cli/cli_process.h"
#include "tests/common/loopback_devices.h"

namespace quillmar {
namespace {

using testing::CliRun;
using testing::RunCli;

// 127.252.P.(100 + host) with P from the process id: no other test's simulator sits there.
QString Address(unsigned host) {
  char text[32];
  std::snprintf(text, sizeof text, "127.252.%u.%u", static_cast<unsigned>(getpid()) & 0xFF, 100 + host);
  return QString::fromLatin1(text);
}

std::set<QString> Addresses(const QString& json) {
  std::set<QString> addresses;
  for (const QJsonValue& device : QJsonDocument::fromJson(json.toUtf8()).array()) {
    addresses.insert(device.toObject()["address"].toString());
  }
  return addresses;
}

class CliUnicastDiscover : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = testing::FreeUdpPort();
    for (unsigned host : {2u, 5u, 20u}) {
      simulator::SimulatorConfig config;
      config.identity.productName = "Adapter " + std::to_string(host);
      devices_.push_back(testing::StartSimulator(config, Address(host).toStdString(), port_));
    }
    simulator::SimulatorConfig silent;
    silent.faults.silent = true;
    devices_.push_back(testing::StartSimulator(silent, Address(7).toStdString(), port_));
  }

  std::uint16_t port_ = 0;
  std::vector<std::unique_ptr<simulator::DeviceSimulator>> devices_;
};

TEST_F(CliUnicastDiscover, HostsAreAskedOneByOneAndASilentOneIsNamed) {
  const CliRun both =
      RunCli({"discover", "--port", QString::number(port_), "--host", Address(2), "--host",
              Address(20) + ":" + QString::number(port_), "--format", "json", "--timeout", "1"});
  EXPECT_EQ(both.status, 0) << both.err.toStdString();
  EXPECT_EQ(Addresses(both.out), (std::set<QString>{Address(2), Address(20)})) << both.out.toStdString();
  // No broadcast went out: the device at 5 was not asked.
  EXPECT_TRUE(devices_[1]->receivedPackets().empty());

  const CliRun silent = RunCli({"discover", "--port", QString::number(port_), "--host", Address(7), "--host",
                                Address(5), "--format", "json", "--timeout", "1"});
  EXPECT_EQ(silent.status, 1);
  EXPECT_EQ(Addresses(silent.out), std::set<QString>{Address(5)}) << silent.out.toStdString();
  EXPECT_TRUE(silent.err.contains(Address(7) + " did not answer")) << silent.err.toStdString();
}

TEST_F(CliUnicastDiscover, ARangeFindsTheDevicesInsideIt) {
  const CliRun run = RunCli({"discover", "--port", QString::number(port_), "--range",
                             Address(0) + "-" + Address(15), "--format", "json", "--timeout", "1"});
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(Addresses(run.out), (std::set<QString>{Address(2), Address(5)})) << run.out.toStdString();
  EXPECT_TRUE(devices_[2]->receivedPackets().empty());
}

TEST(CliUnicastDiscoverUsage, RefusedRangesAndHosts) {
  struct Case {
    QStringList arguments;
    const char* message;
  } cases[] = {
      {{"discover", "--range", "10.0.0.0/8"}, "--range '10.0.0.0/8' holds more than 4096 addresses"},
      {{"discover", "--range", "10.0.0.9-10.0.0.1"}, "--range '10.0.0.9-10.0.0.1' ends before it begins"},
      {{"discover", "--range", "banana"}, "--range takes A-B, A/N (CIDR) or one IPv4 address, not 'banana'"},
      {{"discover", "--host", "plc one"}, "--host takes a host name or IPv4 address"},
      {{"discover", "--host", "plc:0"}, "--host takes a host name or IPv4 address"},
      {{"read", "127.0.0.1", "--host", "plc", "--tag", "A"},
       "option '--host' does not belong to this command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const CliRun run = RunCli(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
  }
}

TEST(CliUnicastDiscoverOverTcp, AFilteredHostIsFoundAndHostsBehindOneAddressAreEachListed) {
  std::vector<std::unique_ptr<simulator::DeviceSimulator>> devices;
  QStringList arguments = {"discover", "--format", "json", "--timeout", "2"};
  std::set<QString> expected;
  for (unsigned host : {30u, 31u}) {
    const std::uint16_t port = testing::FreeUdpPort();
    simulator::SimulatorConfig config;
    config.identity.productName = "Gateway " + std::to_string(host);
    config.tcpPort = port;
    // The first only speaks TCP; both say they are the one device behind a gateway.
    config.faults.silentOnUdp = host == 30;
    config.advertisedAddress = "127.9.9.9";
    config.advertisedPort = 44818;
    devices.push_back(testing::StartSimulator(config, Address(host).toStdString(), port));
    const QString asked = Address(host) + ":" + QString::number(port);
    arguments << "--host" << asked;
    expected.insert(asked);
  }
  const CliRun run = RunCli(arguments);
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  std::set<QString> listed;
  for (const QJsonValue& device : QJsonDocument::fromJson(run.out.toUtf8()).array()) {
    const QJsonObject row = device.toObject();
    listed.insert(row["address"].toString() + ":" + QString::number(row["port"].toInt()));
  }
  EXPECT_EQ(listed, expected) << run.out.toStdString();
  for (const QString& asked : expected) {
    EXPECT_TRUE(run.err.contains(asked + " advertises 127.9.9.9:44818")) << run.err.toStdString();
  }
}

}  // namespace
}  // namespace quillmar
