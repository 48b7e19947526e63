// quillmar-cli says why an entry failed (standard error and JSON) and saves the exchange as pcapng.
#include <gtest/gtest.h>

#include <chrono>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

struct ProgramResult {
  int status = -1;
  QString out;
  QString err;
};

ProgramResult RunProgram(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.start();
  ProgramResult run;
  if (!process.waitForFinished(60000)) return run;
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

ProgramResult RunCli(const QStringList& arguments) {
  return RunProgram(QString::fromStdU16String(testing::LibraryFolder()) + QStringLiteral("quillmar-cli"),
                    arguments);
}

class CliReasons : public ::testing::Test {
 protected:
  void SetUp() override {
    simulator::SimulatorConfig config;
    config.attributes.push_back({100, 1, 1, {0x12, 0x34}, true});
    config.tags.push_back({"Levels", CIP_TYPE_INT, 3, {0x01, 0x00, 0xFE, 0xFF, 0x03, 0x00}});
    device_ = testing::StartSimulator(config);
    ASSERT_TRUE(device_);
    target_ = QStringLiteral("%1:%2").arg(QString::fromStdString(device_->address())).arg(device_->tcpPort());
  }

  std::unique_ptr<simulator::DeviceSimulator> device_;
  QString target_;
};

TEST_F(CliReasons, EachFailedEntrySaysWhyOnStandardErrorAndInJson) {
  struct Case {
    const char* what;
    QStringList fields;
    const char* kind;
    int general;
    std::vector<int> extended;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"unknown class",
       {"--class", "0x99", "--instance", "1", "--attribute", "1"},
       "cip_status",
       0x05,
       {},
       "CIP status 0x05 Path destination unknown"},
      {"unsupported service",
       {"--service", "0x4B", "--class", "0x64", "--instance", "1", "--attribute", "1"},
       "cip_status",
       0x08,
       {},
       "CIP status 0x08 Service not supported"},
      {"unknown attribute",
       {"--class", "0x64", "--instance", "1", "--attribute", "9"},
       "cip_status",
       0x14,
       {},
       "CIP status 0x14 Attribute not supported"},
      {"tag not found",
       {"--tag", "Nope"},
       "cip_status",
       0x05,
       {},
       "CIP status 0x05 Path destination unknown"},
      {"beyond the tag",
       {"--tag", "Levels", "--count", "4"},
       "cip_status",
       0xFF,
       {0x2105},
       "CIP status 0xFF General error, extended status 0x2105 Access beyond the end of the tag"},
      // Names that cannot be tags are refused before anything is sent, saying where.
      {"blank in a tag name",
       {"--tag", "Tank Level"},
       "bad_arguments",
       0,
       {},
       "Not sent: \u201C \u201D at position 5 cannot be part of a tag name"},
      {"tag name cut short",
       {"--tag", "Motor."},
       "bad_arguments",
       0,
       {},
       "Not sent: the tag name ends at position 7, where more must follow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult run =
        RunCli(QStringList{"read", target_} + c.fields + QStringList{"--format", "json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("entry 1 (")) && run.err.contains(QString::fromUtf8(c.text)))
        << run.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(run.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 1) << run.out.toStdString();
    const QJsonObject status = rows[0].toObject()["status"].toObject();
    EXPECT_EQ(status["kind"].toString(), c.kind);
    EXPECT_EQ(status["general"].toInt(), c.general);
    const QJsonArray extended = status["extended"].toArray();
    ASSERT_EQ(extended.size(), static_cast<qsizetype>(c.extended.size()));
    for (std::size_t i = 0; i < c.extended.size(); ++i)
      EXPECT_EQ(extended[static_cast<qsizetype>(i)].toInt(), c.extended[i]);
    EXPECT_EQ(status["text"].toString(), c.text);
  }
  // A good row says so in the same shape.
  const ProgramResult good =
      RunCli({"read", target_, "--class", "0x64", "--instance", "1", "--attribute", "1", "--format", "json"});
  EXPECT_EQ(good.status, 0);
  const QJsonObject status =
      QJsonDocument::fromJson(good.out.toUtf8()).array()[0].toObject()["status"].toObject();
  EXPECT_EQ(status["kind"].toString(), "success");
  EXPECT_EQ(status["general"].toInt(), 0);
  EXPECT_TRUE(status["extended"].toArray().isEmpty());
}

TEST_F(CliReasons, DeviceFaultsAreNamed) {
  const QStringList fields = {"--class", "0x64", "--instance", "1", "--attribute", "1", "--timeout", "1"};
  simulator::Faults faults;
  faults.corruption = simulator::ReplyCorruption::kShortResponse;
  device_->setFaults(faults);
  ProgramResult run = RunCli(QStringList{"read", target_} + fields);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.contains("Malformed answer from the device")) << run.err.toStdString();

  faults = {};
  faults.silent = true;
  device_->setFaults(faults);
  run = RunCli(QStringList{"read", target_} + fields + QStringList{"--format", "json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.contains("No answer within 1 s")) << run.err.toStdString();
  EXPECT_EQ(
      QJsonDocument::fromJson(run.out.toUtf8()).array()[0].toObject()["status"].toObject()["kind"].toString(),
      "timeout");

  device_->stop();
  run = RunCli(QStringList{"read", target_} + fields);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.contains("The device refused the connection")) << run.err.toStdString();
}

// The table names why a row failed where its values would stand: a refusal is not "no answer".
TEST_F(CliReasons, TheTableShowsWhyARowFailed) {
  const ProgramResult run =
      RunCli({"read", target_, "--class", "0x64", "--instance", "1", "--attribute", "1,9"});
  EXPECT_EQ(run.status, 1);
  const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
  EXPECT_TRUE(lines[2].contains("CIP status 0x14 Attribute not supported")) << lines[2].toStdString();
  EXPECT_FALSE(run.out.contains("no answer")) << run.out.toStdString();
}

// With combined reads a device that stays silent costs one time-out per cycle, however many
// entries the cycle holds: no entry is asked again on its own after the exchange got no answer.
TEST_F(CliReasons, ASilentDeviceCostsOneTimeOutPerCycle) {
  simulator::Faults faults;
  faults.silent = true;
  device_->setFaults(faults);
  const int connections_before = device_->connectionsAccepted();
  const auto started = std::chrono::steady_clock::now();
  const ProgramResult run =
      RunCli({"read", target_, "--class", "0x64", "--instance", "1", "--attribute", "1-3", "--timeout", "2"});
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  RecordProperty("silent_read_seconds", std::to_string(seconds));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.count("No answer within 2 s"), 3) << run.err.toStdString();
  EXPECT_EQ(device_->connectionsAccepted() - connections_before, 1);

  // One request per entry still costs one time-out per entry: that is the price of --no-combine.
  const int combined_connections = device_->connectionsAccepted();
  const ProgramResult single = RunCli({"read", target_, "--class", "0x64", "--instance", "1", "--attribute",
                                       "1-2", "--timeout", "1", "--no-combine"});
  EXPECT_EQ(single.status, 1);
  EXPECT_EQ(device_->connectionsAccepted() - combined_connections, 2);
}

// What tshark makes of a trace: one line per frame with the fields asked for.
// The test's device listens on a port of its own, so tshark is told to read it as EtherNet/IP
// (it does so by itself on 44818 only).
QStringList TsharkFields(const QString& file, std::uint16_t port, const QStringList& fields,
                         const QString& filter = {}) {
  QStringList arguments = {"-r", file,     "-d", QStringLiteral("tcp.port==%1,enip").arg(port),
                           "-T", "fields", "-E", "separator=;"};
  for (const QString& field : fields) arguments << "-e" << field;
  if (!filter.isEmpty()) arguments << "-Y" << filter;
  const ProgramResult run = RunProgram(QStringLiteral("tshark"), arguments);
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  return run.out.split('\n', Qt::SkipEmptyParts);
}

TEST_F(CliReasons, TraceFileOpensInTsharkWithEveryServiceAndStatus) {
  if (QStandardPaths::findExecutable(QStringLiteral("tshark")).isEmpty()) {
    GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";
  }
  testing::TempFolder folder;
  const QString read_trace = QString::fromStdString((folder / "read.pcapng").string());
  // A good attribute, an unknown one (0x14), a tag read (Unconnected Send) and an unknown tag (0x05),
  // each in a message of its own so that every service and status stands in a frame of its own.
  ProgramResult run = RunCli({"read", target_, "--class", "0x64", "--instance", "1", "--attribute", "1,9",
                              "--no-combine", "--trace", read_trace});
  EXPECT_EQ(run.status, 1);
  run = RunCli({"poll", target_, "--tag", "Levels,Nope", "--cycles", "2", "--period", "0",
                "--keep-connection", "--no-combine", "--trace", read_trace + ".poll"});
  EXPECT_EQ(run.status, 1);

  for (const QString& file : {read_trace, read_trace + ".poll"}) {
    SCOPED_TRACE(file.toStdString());
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_FALSE(TsharkFields(file, device_->tcpPort(), {"frame.number"}).isEmpty());
    EXPECT_TRUE(TsharkFields(file, device_->tcpPort(), {"frame.number"}, "_ws.malformed").isEmpty());
  }
  // Every request and answer decodes as ENIP, with the commands and CIP services sent.
  const QStringList frames =
      TsharkFields(read_trace, device_->tcpPort(), {"enip.command", "cip.sc", "cip.genstat"});
  // Two reads: RegisterSession, SendRRData, UnRegisterSession each, and two answers.
  ASSERT_EQ(frames.size(), 10) << frames.join('\n').toStdString();
  EXPECT_EQ(frames.filter(QStringLiteral("0x0065;")).size(), 4);  // RegisterSession and its answer, twice
  EXPECT_EQ(frames.filter(QStringLiteral("0x006f;0x0e;")).size(), 4);      // the two requests and answers
  EXPECT_EQ(frames.filter(QStringLiteral("0x006f;0x0e;0x00")).size(), 1);  // the good answer
  EXPECT_EQ(frames.filter(QStringLiteral("0x006f;0x0e;0x14")).size(), 1);  // Attribute not supported
  const QStringList poll =
      TsharkFields(read_trace + ".poll", device_->tcpPort(), {"cip.sc", "cip.genstat"}, "cip");
  EXPECT_FALSE(poll.filter(QStringLiteral("0x05")).isEmpty()) << poll.join('\n').toStdString();
  EXPECT_FALSE(poll.filter(QStringLiteral("0x52")).isEmpty()) << poll.join('\n').toStdString();
}

TEST(CliTrace, DiscoveryTraceHoldsTheSearchAndItsAnswer) {
  if (QStandardPaths::findExecutable(QStringLiteral("tshark")).isEmpty()) {
    GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";
  }
  const std::uint16_t port = testing::FreeUdpPort();
  auto device = testing::StartSimulator({}, testing::NextLoopbackAddress(), port);
  ASSERT_TRUE(device);
  testing::TempFolder folder;
  const QString file = QString::fromStdString((folder / "search.pcapng").string());
  const ProgramResult run = RunCli({"discover", "--broadcast", "127.255.255.255", "--port",
                                    QString::number(port), "--timeout", "1", "--trace", file});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  // tshark decodes UDP 44818 as ENIP by the port; the test's port is another, so it is named.
  const ProgramResult decoded =
      RunProgram(QStringLiteral("tshark"), {"-r", file, "-d", QStringLiteral("udp.port==%1,enip").arg(port),
                                            "-T", "fields", "-e", "enip.command", "-e", "_ws.malformed"});
  ASSERT_EQ(decoded.status, 0) << decoded.err.toStdString();
  const QStringList lines = decoded.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 2) << decoded.out.toStdString();
  for (const QString& line : lines) EXPECT_TRUE(line.startsWith("0x0063")) << line.toStdString();
  EXPECT_FALSE(decoded.out.contains(QStringLiteral("Malformed")));
}

}  // namespace
}  // namespace quillmar
