// quillmar-cli with routes and connected messaging against simulated controllers on loopback.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/cli/cli_process.h"
#include "tests/common/loopback_devices.h"

namespace quillmar {
namespace {

using testing::RunCli;

std::unique_ptr<simulator::DeviceSimulator> StartController(simulator::ControllerConfig controller) {
  simulator::SimulatorConfig config;
  config.controller = std::move(controller);
  config.tags.push_back({"Speed", CIP_TYPE_REAL, 1, {0x00, 0x00, 0xC0, 0x3F}});  // 1.5
  return testing::StartSimulator(config);
}

QString TargetOf(const simulator::DeviceSimulator& device) {
  return QString::fromStdString(device.address()) + ":" + QString::number(device.tcpPort());
}

double SpeedOf(const testing::CliRun& run) {
  const QJsonObject row = QJsonDocument::fromJson(run.out.toUtf8()).array()[0].toObject();
  return row["ok"].toBool() ? row["float"].toArray()[0].toDouble() : -1;
}

TEST(CliRoutes, AControllerWithoutRouteThatServesTagsOnConnectionsOnly) {
  auto device = StartController({.route = {}, .connectedTagsOnly = true});
  ASSERT_TRUE(device);
  const auto run = RunCli({"read", TargetOf(*device), "--tag", "Speed", "--route", "none", "--messaging",
                           "connected", "--format", "json"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_DOUBLE_EQ(SpeedOf(run), 1.5);
  // The program's end closed the connection.
  EXPECT_EQ(device->openConnections(), 0u);
}

TEST(CliRoutes, TheAutomaticChoiceReadsAControllerThatServesTagsOnConnectionsOnly) {
  auto device = StartController({.connectedTagsOnly = true});
  ASSERT_TRUE(device);
  // Combined reads first, then the refused tag alone, which takes a connection.
  const auto run = RunCli(
      {"poll", TargetOf(*device), "--tag", "Speed", "--cycles", "3", "--period", "0", "--format", "json"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(run.out.count("\"ok\":true"), 3) << run.out.toStdString();
  const auto unconnected =
      RunCli({"read", TargetOf(*device), "--tag", "Speed", "--messaging", "unconnected"});
  EXPECT_EQ(unconnected.status, 1);
}

TEST(CliRoutes, SlotThreeReachesTheCpuInSlotThreeAndTheDefaultDoesNot) {
  auto device = StartController({.route = eip::RoutePath::slot(3)});
  ASSERT_TRUE(device);
  const auto slot = RunCli({"poll", TargetOf(*device), "--tag", "Speed", "--slot", "3", "--cycles", "2",
                            "--period", "0", "--format", "jsonl"});
  EXPECT_EQ(slot.status, 0) << slot.err.toStdString();
  const auto wrong = RunCli({"read", TargetOf(*device), "--tag", "Speed", "--messaging", "unconnected"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_TRUE(wrong.err.contains("0x0312")) << wrong.err.toStdString();
}

TEST(CliRoutes, RouteAndMessagingTextsThatCannotBeUsedAreUsageErrors) {
  for (const QStringList& words : {QStringList{"--route", "1"}, QStringList{"--route", "0,1"},
                                   QStringList{"--slot", "256"}, QStringList{"--messaging", "sometimes"}}) {
    const auto run = RunCli(QStringList{"read", "127.0.0.1", "--tag", "Speed"} + words);
    EXPECT_EQ(run.status, 2) << words.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace quillmar
