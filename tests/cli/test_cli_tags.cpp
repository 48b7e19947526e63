// quillmar-cli tags against a simulated controller on loopback: scopes, types, structures and failures.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/cli/cli_process.h"
#include "tests/common/loopback_devices.h"
#include "tools/simulator/simulator_config.h"

namespace quillmar {
namespace {

using testing::RunCli;

std::unique_ptr<simulator::DeviceSimulator> StartController(std::vector<std::string> extra = {}) {
  simulator::SimulatorConfig config;
  std::vector<std::string> options = {
      "--tag",         "Speed:REAL=1.5",
      "--tag",         "Levels:INT[3]",
      "--udt",         "Valve=Open:BOOL,Closed:BOOL,Position:REAL",
      "--udt",         "Pump=Running:BOOL,Speed:REAL,Inlet:Valve,Hist:DINT[4],Label:STRING",
      "--tag",         "Pump1:Pump",
      "--program-tag", "Main/Level:DINT=5",
      "--program-tag", "Main/Feed:Valve[2]"};
  options.insert(options.end(), extra.begin(), extra.end());
  EXPECT_EQ(simulator::applyOptions(options, config), "");
  return testing::StartSimulator(config);
}

QString TargetOf(const simulator::DeviceSimulator& device) {
  return QString::fromStdString(device.address()) + ":" + QString::number(device.tcpPort());
}

TEST(CliTags, ControllerScopeAndEveryProgramAsJsonWithStructureNames) {
  auto device = StartController();
  ASSERT_TRUE(device);
  const auto run = RunCli({"tags", TargetOf(*device), "--all-programs", "--format", "json"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const QJsonArray rows = QJsonDocument::fromJson(run.out.toUtf8()).array();
  ASSERT_EQ(rows.size(), 5) << run.out.toStdString();
  const struct {
    const char* name;
    const char* type;
    QJsonArray dims;
    const char* scope;
  } expected[] = {
      {"Speed", "REAL", {}, "controller"},         {"Levels", "INT", {3}, "controller"},
      {"Pump1", "Pump", {}, "controller"},         {"Program:Main.Level", "DINT", {}, "Main"},
      {"Program:Main.Feed", "Valve", {2}, "Main"},
  };
  for (int i = 0; i < rows.size(); ++i) {
    const QJsonObject row = rows[i].toObject();
    EXPECT_EQ(row["name"].toString().toStdString(), expected[i].name);
    EXPECT_EQ(row["type"].toString().toStdString(), expected[i].type);
    EXPECT_EQ(row["dims"].toArray(), expected[i].dims) << expected[i].name;
    EXPECT_EQ(row["scope"].toString().toStdString(), expected[i].scope);
  }
  // One program's list alone, as lines.
  const auto main = RunCli({"tags", TargetOf(*device), "--program", "Main", "--format", "jsonl"});
  ASSERT_EQ(main.status, 0) << main.err.toStdString();
  EXPECT_EQ(main.out.count('\n'), 2);
  EXPECT_TRUE(
      main.out.startsWith("{\"name\": \"Program:Main.Level\", \"type\": \"DINT\", \"dims\": [], "
                          "\"scope\": \"Main\"}\n"))
      << main.out.toStdString();
}

TEST(CliTags, TypesPrintTheStructuresWithNestedOnesBitsAndOffsets) {
  auto device = StartController();
  ASSERT_TRUE(device);
  const auto run = RunCli({"tags", TargetOf(*device), "--types", "--format", "jsonl"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
  const QJsonObject pump = QJsonDocument::fromJson(lines[0].toUtf8()).object();
  EXPECT_EQ(pump["structure"].toString(), "Pump");
  EXPECT_EQ(pump["size"].toInt(), 120);
  // The hidden byte of the BOOLs is not a member row; Running is its bit 0.
  const QJsonArray members = pump["members"].toArray();
  ASSERT_EQ(members.size(), 5);
  EXPECT_EQ(QJsonDocument(members[0].toObject()).toJson(QJsonDocument::Compact),
            R"({"bit":0,"name":"Running","offset":0,"type":"BOOL"})");
  EXPECT_EQ(members[2].toObject()["type"].toString(), "Valve");
  EXPECT_EQ(members[2].toObject()["offset"].toInt(), 8);
  EXPECT_EQ(members[3].toObject()["dims"].toArray(), QJsonArray({4}));
  EXPECT_EQ(members[4].toObject()["type"].toString(), "STRING");
  EXPECT_EQ(members[4].toObject()["offset"].toInt(), 32);
  const QJsonObject valve = QJsonDocument::fromJson(lines[1].toUtf8()).object();
  EXPECT_EQ(valve["structure"].toString(), "Valve");
  EXPECT_EQ(valve["members"].toArray()[1].toObject()["bit"].toInt(), 1);
  EXPECT_TRUE(QJsonDocument::fromJson(lines[2].toUtf8()).object()["string"].toBool());
}

TEST(CliTags, TheTableOfStructuresNamesEachWithItsMembersIndented) {
  auto device = StartController();
  ASSERT_TRUE(device);
  const auto run = RunCli({"tags", TargetOf(*device), "--types"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines[0].toStdString(), "Pump (template 257, 120 bytes)");
  EXPECT_TRUE(lines[1].startsWith("  Running ")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith("offset 0 bit 0"));
  EXPECT_TRUE(run.out.contains("STRING (template 4080, 88 bytes, STRING)\n"));
}

TEST(CliTags, AStoppedListKeepsItsRowsAndSaysWhy) {
  auto device = StartController({"--symbols-per-page", "2", "--broken-symbol-at", "3"});
  ASSERT_TRUE(device);
  const auto run = RunCli({"tags", TargetOf(*device)});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.contains("Speed")) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains("Levels"));
  EXPECT_FALSE(run.out.contains("Pump1"));
  EXPECT_TRUE(run.err.contains("the tag list of the controller stopped: entry at byte 28 cut short"))
      << run.err.toStdString();
}

TEST(CliTags, AnAdapterHasNoTagListAndBadOptionsAreUsageErrors) {
  auto device = testing::StartSimulator(simulator::SimulatorConfig{});
  ASSERT_TRUE(device);
  const auto run = RunCli({"tags", TargetOf(*device)});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.contains("the controller gave no tag list: CIP status 0x05")) << run.err.toStdString();
  for (const QStringList& words :
       {QStringList{"tags"}, QStringList{"tags", TargetOf(*device), "--format", "xml"},
        QStringList{"tags", TargetOf(*device), "--program", "A", "--all-programs"}}) {
    EXPECT_EQ(RunCli(words).status, 2) << words.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace quillmar
