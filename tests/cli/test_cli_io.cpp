// `quillmar-cli io` against the simulated adapter: JSON lines per packet, the summary, refusals, EDS
// connections.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "tests/cli/cli_process.h"
#include "tests/common/temp_folder.h"

namespace quillmar::testing {
namespace {

class CliIo : public ::testing::Test {
 protected:
  void SetUp() override {
    simulator::SimulatorConfig config;
    const std::vector<std::string> options = {"--assembly",         "100:8",
                                              "--assembly",         "150:4",
                                              "--assembly",         "198:0",
                                              "--assembly",         "101:8",
                                              "--connection-point", "exclusive-owner:150:100",
                                              "--connection-point", "input-only:198:101",
                                              "--mirror-output",    "150:101",
                                              "--moving-input",     "100"};
    ASSERT_EQ(simulator::applyOptions(options, config), "");
    device = StartSimulator(config);
  }
  QStringList target() const {
    return {"io",
            QString::fromStdString(device->address()),
            "--port",
            QString::number(device->tcpPort()),
            "--local-address",
            QString::fromStdString(local)};
  }

  std::unique_ptr<simulator::DeviceSimulator> device;
  std::string local = NextLoopbackAddress();
};

TEST_F(CliIo, JsonLinesGiveOnePacketEachAndTheSummaryGoesToStandardError) {
  const CliRun run = RunCli(target() + QStringList{"--t2o", "100:8", "--o2t", "150:4", "--rpi", "10",
                                                   "--seconds", "0.5", "--format", "jsonl"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 20);
  const QRegularExpression iso(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$)");
  qint64 previous = 0;
  for (const QString& line : lines) {
    const QJsonObject packet = QJsonDocument::fromJson(line.toUtf8()).object();
    EXPECT_TRUE(iso.match(packet["time"].toString()).hasMatch()) << line.toStdString();
    EXPECT_EQ(packet["data"].toString().size(), 16);
    EXPECT_TRUE(packet.contains("interval_ms"));
    const qint64 sequence = packet["sequence"].toInteger();
    EXPECT_GT(sequence, previous);
    previous = sequence;
  }
  EXPECT_TRUE(run.err.contains(QString("packets %1, lost 0").arg(lines.size()))) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("p99 deviation")) << run.err.toStdString();
  // Without --run the adapter saw Idle only.
  EXPECT_EQ(device->ioAdapter()->view().o2tRunPackets, 0u);
  EXPECT_GT(device->ioAdapter()->view().o2tPacketsAccepted, 0u);
}

TEST_F(CliIo, RunDrivesTheOutputsAndTheyAreIdleAgainAfterwards) {
  const CliRun run = RunCli(target() + QStringList{"--t2o", "100:8", "--o2t", "150:4", "--output", "0A0B0C0D",
                                                   "--run", "--seconds", "0.3"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.startsWith("time")) << run.out.toStdString();
  EXPECT_GT(device->ioAdapter()->view().o2tRunPackets, 10u);
  // Back in Idle at the end: the outputs fell to their zero state, and the mirror with them.
  EXPECT_EQ(*device->ioAdapter()->assemblyData(101), std::vector<std::uint8_t>(8, 0));
  EXPECT_FALSE(device->ioAdapter()->view().ownerRun);
  EXPECT_EQ(device->ioAdapter()->view().connections, 0u);
}

TEST_F(CliIo, RefusalNamesTheSizeTheDeviceWants) {
  const CliRun run = RunCli(target() + QStringList{"--t2o", "100:6", "--o2t", "150:4", "--seconds", "0.2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.contains("0x0109 Invalid connection size")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("connection size of 10 bytes")) << run.err.toStdString();
}

TEST_F(CliIo, ATakenLocalPortIsNamed) {
  // Our own address taken on 2222 already, as by a second originator on this host.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in own{};
  own.sin_family = AF_INET;
  own.sin_port = htons(2222);
  inet_pton(AF_INET, local.c_str(), &own.sin_addr);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own), 0);
  const CliRun run = RunCli(target() + QStringList{"--t2o", "100:8", "--o2t", "150:4", "--seconds", "0.2"});
  ::close(fd);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.contains("UDP port could not be used")) << run.err.toStdString();
  EXPECT_EQ(device->ioAdapter()->view().connections, 0u);  // nothing was opened at the device
}

TEST_F(CliIo, ConnectionFromAnEdsFile) {
  TempFolder folder;
  const std::string path =
      folder
          .WriteFile("adapter.eds",
                     "[Device]\nVendCode = 1;\nProdCode = 1;\n[Connection Manager]\n"
                     "Connection1 = 0x02010002, 0x44640305, 20000, 0, , 20000, 8, , , , , ,\n"
                     "  \"Watch mirror\", \"\", \"20 04 24 01 2C C6 2C 65\";\n")
          .string();
  const CliRun run = RunCli(target() + QStringList{"--eds", QString::fromStdString(path), "--connection-name",
                                                   "Watch mirror", "--seconds", "0.3", "--format", "jsonl"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 5);
  // 20 ms RPI from the file; mirror instance 101 (0x65) shows zeros while nobody drives it.
  EXPECT_EQ(QJsonDocument::fromJson(lines.back().toUtf8()).object()["data"].toString(), "0000000000000000");
  EXPECT_TRUE(run.err.contains("(RPI 20.000)")) << run.err.toStdString();

  const CliRun missing =
      RunCli(target() + QStringList{"--eds", QString::fromStdString(path), "--connection-name", "Nope"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(missing.err.contains("names no connection \"Nope\"")) << missing.err.toStdString();
}

// The README's I/O examples run as written against the simulated adapter, with the address moved
// onto loopback and the watch shortened.
TEST_F(CliIo, TheReadmeExamplesRunAsWritten) {
  QFile readme(QStringLiteral(QUILLMAR_README));
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(readme.readAll());
  const qsizetype section = text.indexOf(QStringLiteral("## Class 1 I/O connections"));
  ASSERT_GE(section, 0);
  const qsizetype start = text.indexOf(QStringLiteral("```sh\n"), section);
  const qsizetype end = text.indexOf(QStringLiteral("```"), start + 6);
  ASSERT_GT(end, start);
  int examples = 0;
  for (const QString& line : text.mid(start + 6, end - start - 6).split('\n', Qt::SkipEmptyParts)) {
    SCOPED_TRACE(line.toStdString());
    QStringList words = line.split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(words.takeFirst(), "quillmar-cli");
    ASSERT_EQ(words[1], "192.168.1.30");
    words[1] = QString::fromStdString(device->address());
    const qsizetype seconds = words.indexOf("--seconds");
    if (seconds >= 0) words[seconds + 1] = "0.3";
    words << "--port" << QString::number(device->tcpPort()) << "--local-address"
          << QString::fromStdString(local);
    const CliRun run = RunCli(words);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("lost 0")) << run.err.toStdString();
    ++examples;
  }
  EXPECT_EQ(examples, 3);
}

TEST_F(CliIo, OptionsThatCannotWorkAreRefusedBeforeAnythingIsSent) {
  for (const QStringList& options :
       {QStringList{"--t2o", "100:8"},  // an owner without outputs
        QStringList{"--t2o", "100:8", "--connection", "listen-only"},
        QStringList{"--t2o", "100:8", "--connection", "input-only", "--run"}, QStringList{"--t2o", "100"}}) {
    const CliRun run = RunCli(target() + options);
    EXPECT_EQ(run.status, 2) << options.join(' ').toStdString();
  }
  EXPECT_EQ(device->ioAdapter()->view().connections, 0u);
  EXPECT_TRUE(device->receivedMessageRequests().empty());
}

}  // namespace
}  // namespace quillmar::testing
