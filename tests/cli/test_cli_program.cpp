// The built quillmar-cli against simulated devices on loopback: its commands, formats and exit statuses.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

struct ProgramRun {
  int status = -1;
  QString out;
  QString err;
};

ProgramRun RunCli(const QStringList& arguments) {
  QProcess process;
  process.setProgram(QString::fromStdU16String(testing::LibraryFolder()) + QStringLiteral("quillmar-cli"));
  process.setArguments(arguments);
  process.start();
  ProgramRun run;
  if (!process.waitForFinished(60000)) return run;
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

class CliProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    discovery_port_ = testing::FreeUdpPort();
    simulator::SimulatorConfig config;
    config.identity.productName = "Line 3 Adapter";
    config.identity.serialNumber = 0x1234;
    config.attributes.push_back({100, 1, 1, {0x12, 0x34}, true});
    config.attributes.push_back({100, 1, 2, {0x00, 0x00, 0x00, 0x07}, true});
    config.tags.push_back({"Speed", CIP_TYPE_REAL, 1, {0x00, 0x00, 0xC0, 0x3F}});  // 1.5
    config.tags.push_back({"Levels", CIP_TYPE_INT, 3, {0x01, 0x00, 0xFE, 0xFF, 0x03, 0x00}});
    device_ = testing::StartSimulator(config, "127.0.0.31", discovery_port_);
    ASSERT_TRUE(device_);
    target_ = QStringLiteral("127.0.0.31:%1").arg(device_->tcpPort());
  }

  std::uint16_t discovery_port_ = 0;
  std::unique_ptr<simulator::DeviceSimulator> device_;
  QString target_;
};

TEST_F(CliProgramTest, DiscoverFindsTheDeviceInEveryFormat) {
  const ProgramRun json = RunCli({"discover", "--broadcast", "127.255.255.255", "--port",
                                  QString::number(discovery_port_), "--timeout", "1", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err.toStdString();
  const QJsonArray devices = QJsonDocument::fromJson(json.out.toUtf8()).array();
  ASSERT_EQ(devices.size(), 1) << json.out.toStdString();
  const QJsonObject device = devices[0].toObject();
  EXPECT_EQ(device["address"].toString(), "127.0.0.31");
  EXPECT_EQ(device["port"].toInt(), device_->tcpPort());
  EXPECT_EQ(device["serial_number"].toInt(), 0x1234);
  EXPECT_EQ(device["product_name"].toString(), "Line 3 Adapter");

  const ProgramRun table = RunCli({"discover", "--broadcast=127.255.255.255", "--port",
                                   QString::number(discovery_port_), "--timeout", "1"});
  ASSERT_EQ(table.status, 0);
  EXPECT_TRUE(table.out.startsWith("Address")) << table.out.toStdString();
  EXPECT_TRUE(table.out.contains("Line 3 Adapter"));
}

TEST_F(CliProgramTest, ReadsByEPathAndByTagAsTheValueTableShowsThem) {
  const ProgramRun epath = RunCli({"read", target_, "--class", "0x64", "--instance", "1", "--attribute", "1-2"});
  ASSERT_EQ(epath.status, 0) << epath.err.toStdString();
  const QStringList lines = epath.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << epath.out.toStdString();
  EXPECT_TRUE(lines[1].contains(QRegularExpression("^0x64 / 1 / 1 +2 +0x1234 +4660 ")));
  EXPECT_TRUE(lines[2].contains(QRegularExpression("^0x64 / 1 / 2 +4 +0x00000007 +7 ")));

  const ProgramRun tags = RunCli({"read", target_, "--tag", "Speed", "--format", "json"});
  ASSERT_EQ(tags.status, 0) << tags.err.toStdString();
  const QJsonObject speed = QJsonDocument::fromJson(tags.out.toUtf8()).array()[0].toObject();
  EXPECT_EQ(speed["name"].toString(), "Speed");
  EXPECT_TRUE(speed["ok"].toBool());
  EXPECT_DOUBLE_EQ(speed["float"].toArray()[0].toDouble(), 1.5);

  const ProgramRun levels = RunCli({"read", target_, "--tag", "Levels", "--count", "3", "--format", "json"});
  ASSERT_EQ(levels.status, 0);
  const QJsonArray dec = QJsonDocument::fromJson(levels.out.toUtf8()).array()[0].toObject()["dec"].toArray();
  ASSERT_EQ(dec.size(), 3);
  EXPECT_EQ(dec[1].toInt(), -2);  // INT elements are signed
}

TEST_F(CliProgramTest, CsvLinesHaveTheValueLogLayout) {
  const ProgramRun csv = RunCli({"poll", target_, "--tag", "Speed", "--cycles", "2", "--period", "10", "--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
  const QRegularExpression line("^\\d{1,2}\\.\\d{1,2}\\.\\d{4};\\d{1,2}:\\d{2}:\\d{2};Speed;0x3FC00000;1\\.500;\r$");
  const QStringList lines = csv.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2) << csv.out.toStdString();  // one block of one row per cycle
  for (const QString& text : lines) EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
}

TEST_F(CliProgramTest, PollWithKeepConnectionReadsEachCycleOverOneConnection) {
  const struct {
    QStringList extra;
    int connections;
  } cases[] = {{{}, 6}, {{"--keep-connection"}, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra.join(' ').toStdString());
    const int before = device_->connectionsAccepted();
    const ProgramRun run = RunCli(QStringList{"poll", target_, "--class", "0x64", "--instance", "1", "--attribute",
                                              "1-2", "--cycles", "3", "--period", "10", "--format", "csv"} +
                                  c.extra);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.split('\n', Qt::SkipEmptyParts).size(), 6);
    EXPECT_EQ(device_->connectionsAccepted() - before, c.connections);
  }
}

TEST_F(CliProgramTest, WritesAsAnEditedCellAndReadsBack) {
  const ProgramRun hex = RunCli({"write", target_, "--class", "100", "--instance", "1", "--attribute", "1",
                                 "--value", "0xBEEF", "--as", "hex", "--format", "json"});
  ASSERT_EQ(hex.status, 0) << hex.err.toStdString();
  EXPECT_EQ(QJsonDocument::fromJson(hex.out.toUtf8()).array()[0].toObject()["hex"].toString(), "0xBEEF");

  const ProgramRun real = RunCli({"write", target_, "--tag", "Speed", "--value", "-2.5", "--as", "float"});
  ASSERT_EQ(real.status, 0) << real.err.toStdString();
  const ProgramRun back = RunCli({"read", target_, "--tag", "Speed", "--format", "json"});
  EXPECT_DOUBLE_EQ(QJsonDocument::fromJson(back.out.toUtf8()).array()[0].toObject()["float"].toArray()[0].toDouble(),
                   -2.5);
}

TEST_F(CliProgramTest, ExitStatusesNameWhatWentWrong) {
  struct Case {
    const char* what;
    QStringList arguments;
    int status;
    const char* stderr_contains;
  };
  const std::vector<Case> cases = {
      {"unknown tag", {"read", target_, "--tag", "Nope"}, 1, "entry 1 (Nope)"},
      {"some rows fail", {"read", target_, "--tag", "Speed,Nope"}, 1, "entry 2 (Nope)"},
      {"unknown option", {"read", target_, "--tag", "Speed", "--bogus"}, 2, "unknown option '--bogus'"},
      {"no fields", {"read", target_}, 2, "needs --class"},
      {"both forms", {"read", target_, "--tag", "A", "--class", "1", "--instance", "1", "--attribute", "1"}, 2,
       "either --tag"},
      {"bad port", {"read", "127.0.0.31:99999", "--tag", "A"}, 2, "not a port number"},
      {"no command", {"fetch"}, 2, "unknown command 'fetch'"},
      {"write without value", {"write", target_, "--tag", "Speed"}, 2, "write needs --value"},
      {"not a number", {"write", target_, "--tag", "Speed", "--value", "abc"}, 2, "is not a number"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunCli(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_TRUE(run.err.contains(c.stderr_contains)) << c.what << ": " << run.err.toStdString();
  }
  // All rows are printed even when some fail.
  const ProgramRun partial = RunCli({"read", target_, "--tag", "Speed,Nope", "--format", "json"});
  EXPECT_EQ(QJsonDocument::fromJson(partial.out.toUtf8()).array().size(), 2);
}

TEST(CliProgram, SilentDeviceFailsAfterTheTimeOut) {
  simulator::SimulatorConfig config;
  config.faults.silent = true;
  auto device = testing::StartSimulator(config, "127.0.0.32", testing::FreeUdpPort());
  ASSERT_TRUE(device);
  const ProgramRun run = RunCli({"read", QStringLiteral("127.0.0.32:%1").arg(device->tcpPort()), "--class", "1",
                                 "--instance", "1", "--attribute", "1", "--timeout", "1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.contains("127.0.0.32:")) << run.err.toStdString();
}

TEST(CliProgram, HelpAndVersionPrintAndExit) {
  const ProgramRun version = RunCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.startsWith("quillmar-cli ")) << version.out.toStdString();
  const ProgramRun help = RunCli({"read", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.contains("--attribute")) << help.out.toStdString();
}

}  // namespace
}  // namespace quillmar
