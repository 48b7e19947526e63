// quillmar-cli polling several simulated devices at once: jsonl and line protocol output, a silent
// device beside answering ones, and the requests file.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <map>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/cli/cli_process.h"
#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

using testing::CliPath;
using testing::CliRun;
using testing::RunCli;

// Three devices on loopback addresses of their own, each with attribute 0x64/1/1 = 100 + its
// number and a tag array.
class ManyDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      simulator::SimulatorConfig config;
      config.attributes.push_back({100, 1, 1, {0x00, static_cast<std::uint8_t>(101 + i)}, false});
      config.tags.push_back(
          {"Levels", CIP_TYPE_INT, 3, {0x01, 0x00, 0xFE, 0xFF, static_cast<std::uint8_t>(i), 0x00}});
      config.tags.push_back({"Speed", CIP_TYPE_REAL, 1, {0x00, 0x00, 0xC0, 0x3F}});  // 1.5
      const std::string address = testing::NextLoopbackAddress();
      devices_.push_back(testing::StartSimulator(config, address, testing::FreeUdpPort()));
      ASSERT_TRUE(devices_.back());
      targets_
          << QStringLiteral("%1:%2").arg(QString::fromStdString(address)).arg(devices_.back()->tcpPort());
    }
  }

  std::vector<std::unique_ptr<simulator::DeviceSimulator>> devices_;
  QStringList targets_;  // "address:port", as the rows name them
};

TEST_F(ManyDevicesTest, JsonLinesCarryEveryDevicesRowsOfEveryCycle) {
  const CliRun run = RunCli(QStringList{"poll"} + targets_ +
                            QStringList{"--class", "0x64", "--instance", "1", "--attribute", "1", "--cycles",
                                        "3", "--period", "10", "--format", "jsonl"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  std::map<QString, int> rows_of;
  const QRegularExpression iso("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}[+-]\\d{2}:\\d{2}$");
  for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts)) {
    QJsonParseError error{};
    const QJsonObject row = QJsonDocument::fromJson(line.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    const QString host = row["host"].toString();
    const int device = static_cast<int>(targets_.indexOf(host));
    ASSERT_GE(device, 0) << line.toStdString();
    ++rows_of[host];
    EXPECT_TRUE(iso.match(row["time"].toString()).hasMatch()) << line.toStdString();
    EXPECT_EQ(row["name"].toString(), "0x64 / 1 / 1");
    EXPECT_EQ(row["class"].toInt(), 100);
    EXPECT_EQ(row["instance"].toInt(), 1);
    EXPECT_EQ(row["attribute"].toInt(), 1);
    EXPECT_EQ(row["value"].toDouble(), 101 + device) << line.toStdString();
    EXPECT_EQ(row["status"].toObject()["kind"].toString(), "success");
  }
  for (const QString& target : targets_) EXPECT_EQ(rows_of[target], 3) << target.toStdString();
}

TEST_F(ManyDevicesTest, LineProtocolFromARequestsFileGivesEachDeviceItsOwnFields) {
  testing::TempFolder folder;
  const std::string json = "[{\"host\": \"" + targets_[0].toStdString() +
                           "\", \"class\": \"0x64\", \"instance\": 1, \"attribute\": \"1\"},\n"
                           " {\"host\": \"" +
                           targets_[1].toStdString() + "\", \"tag\": \"Levels:3,Speed\"}]\n";
  const auto file = folder.WriteFile("plant.json", json);
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  const CliRun run = RunCli({"poll", "--requests", QString::fromStdString(file.string()), "--cycles", "2",
                             "--period", "10", "--format", "influx"});
  const qint64 after = QDateTime::currentMSecsSinceEpoch();
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const QRegularExpression line("^quillmar,(\\S+) (value=(-?[0-9.]+),)?status=\"(\\w+)\" (\\d{19})$");
  std::map<QString, int> lines_with;
  for (const QString& text : run.out.split('\n', Qt::SkipEmptyParts)) {
    const auto match = line.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    EXPECT_EQ(match.captured(4), "success");
    const qint64 milliseconds = match.captured(5).toLongLong() / 1000000;
    EXPECT_TRUE(milliseconds >= before && milliseconds <= after) << text.toStdString();
    lines_with[match.captured(1) + " " + match.captured(3)]++;
  }
  const std::map<QString, int> expected = {
      {"attribute=1,class=100,host=" + targets_[0] + ",instance=1 101", 2},
      {"element=0,host=" + targets_[1] + ",tag=Levels 1", 2},
      {"element=1,host=" + targets_[1] + ",tag=Levels -2", 2},
      {"element=2,host=" + targets_[1] + ",tag=Levels 1", 2},
      {"host=" + targets_[1] + ",tag=Speed 1.5", 2},
  };
  EXPECT_EQ(lines_with, expected) << run.out.toStdString();
  EXPECT_EQ(devices_[2]->connectionsAccepted(), 0);  // not in the file, not asked
}

// With a worker each, every device keeps one session across its cycles; devices that share
// workers keep one per cycle, since a kept session belongs to the thread that opened it.
TEST_F(ManyDevicesTest, BatchesAcrossCyclesAreOnePerDeviceOrOnePerCycleWhenWorkersAreShared) {
  const struct {
    QStringList extra;
    int connections;
  } cases[] = {{{}, 1}, {{"--workers", "1"}, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra.join(' ').toStdString());
    std::vector<int> before;
    for (const auto& device : devices_) before.push_back(device->connectionsAccepted());
    const CliRun run = RunCli(QStringList{"poll"} + targets_ +
                              QStringList{"--tag", "Speed,Levels:3", "--cycles", "3", "--period", "10",
                                          "--keep-connection", "--format", "jsonl"} +
                              c.extra);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.count('\n'), 18);
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      EXPECT_EQ(devices_[i]->connectionsAccepted() - before[i], c.connections) << i;
    }
  }
}

// The formats of one device keep their layout; with several devices the table and JSON name the
// device, and CSV, whose layout has no room for it, is refused.
TEST_F(ManyDevicesTest, OlderFormatsNameTheDeviceOnlyWhenThereAreSeveral) {
  const QStringList tag = {"--tag", "Speed", "--cycles", "1"};
  const CliRun one = RunCli(QStringList{"poll", targets_[0]} + tag + QStringList{"--format", "json"});
  ASSERT_EQ(one.status, 0) << one.err.toStdString();
  EXPECT_FALSE(QJsonDocument::fromJson(one.out.toUtf8()).array()[0].toObject().contains("host"));

  const CliRun two =
      RunCli(QStringList{"poll", targets_[0], targets_[1]} + tag + QStringList{"--format", "json"});
  ASSERT_EQ(two.status, 0) << two.err.toStdString();
  QStringList hosts;
  for (const QString& block : two.out.split('\n', Qt::SkipEmptyParts)) {
    hosts << QJsonDocument::fromJson(block.toUtf8()).array()[0].toObject()["host"].toString();
  }
  hosts.sort();
  QStringList expected = {targets_[0], targets_[1]};
  expected.sort();
  EXPECT_EQ(hosts, expected);

  const CliRun table = RunCli(QStringList{"poll", targets_[0], targets_[1]} + tag);
  ASSERT_EQ(table.status, 0);
  EXPECT_TRUE(table.out.startsWith("Host")) << table.out.toStdString();
  EXPECT_EQ(table.out.count(QRegularExpression("\\n\\n")), 1) << table.out.toStdString();  // two blocks apart

  const CliRun csv =
      RunCli(QStringList{"poll", targets_[0], targets_[1]} + tag + QStringList{"--format", "csv"});
  EXPECT_EQ(csv.status, 2);
  EXPECT_TRUE(csv.err.contains("--format csv names no device")) << csv.err.toStdString();
}

// A socket that listens and never accepts: connecting works, no answer ever comes.
class DeafListener {
 public:
  explicit DeafListener(const std::string& address) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    socklen_t length = sizeof where;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&where), length) == 0 && ::listen(fd_, 8) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&where), &length) == 0) {
      target_ = QStringLiteral("%1:%2").arg(QString::fromStdString(address)).arg(ntohs(where.sin_port));
    }
  }
  ~DeafListener() { ::close(fd_); }
  const QString& target() const { return target_; }

 private:
  int fd_ = -1;
  QString target_;
};

// Rows are taken as they arrive: each answering device's cycles must follow each other at about
// the period, however long the silent ones keep their own workers waiting.
TEST_F(ManyDevicesTest, SilentDevicesDoNotDelayTheOthersRows) {
  simulator::SimulatorConfig silent_config;
  silent_config.faults.silent = true;
  const std::string silent_address = testing::NextLoopbackAddress();
  auto silent = testing::StartSimulator(silent_config, silent_address, testing::FreeUdpPort());
  ASSERT_TRUE(silent);
  const QString silent_target =
      QStringLiteral("%1:%2").arg(QString::fromStdString(silent_address)).arg(silent->tcpPort());
  DeafListener deaf(testing::NextLoopbackAddress());
  ASSERT_FALSE(deaf.target().isEmpty());

  constexpr int kPeriod = 300;
  constexpr int kCycles = 4;
  QProcess process;
  process.start(CliPath(), QStringList{"poll", silent_target, deaf.target(), targets_[0], targets_[1],
                                       "--tag", "Speed", "--cycles", QString::number(kCycles), "--period",
                                       QString::number(kPeriod), "--timeout", "1", "--format", "jsonl"});
  QElapsedTimer clock;
  clock.start();
  std::map<QString, std::vector<qint64>> arrivals;  // per device, when each row came
  QByteArray pending;
  while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
    process.waitForReadyRead(50);
    pending += process.readAllStandardOutput();
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
      const QJsonObject row = QJsonDocument::fromJson(pending.left(end)).object();
      arrivals[row["host"].toString()].push_back(clock.elapsed());
    }
    ASSERT_LT(clock.elapsed(), 30000);
  }
  EXPECT_EQ(process.exitCode(), 1);
  const QString err = QString::fromUtf8(process.readAllStandardError());
  EXPECT_TRUE(err.contains(silent_target + ": entry 1 (Speed)")) << err.toStdString();
  EXPECT_TRUE(err.contains(deaf.target() + ": entry 1 (Speed)")) << err.toStdString();

  for (const QString& target : {silent_target, deaf.target(), targets_[0], targets_[1]}) {
    EXPECT_EQ(arrivals[target].size(), static_cast<std::size_t>(kCycles)) << target.toStdString();
  }
  const qint64 first_silent_row = std::min(arrivals[silent_target].front(), arrivals[deaf.target()].front());
  EXPECT_GE(first_silent_row, 900);  // the time-out of 1 s, less the clock's start-up
  for (const QString& target : {targets_[0], targets_[1]}) {
    const std::vector<qint64>& times = arrivals[target];
    // All of an answering device's cycles before the silent ones' first time-out ends...
    EXPECT_LT(times.back(), first_silent_row) << target.toStdString();
    // ... and each within one period of when it was due.
    for (std::size_t i = 1; i < times.size(); ++i) {
      EXPECT_LT(times[i] - times[i - 1], 2 * kPeriod) << target.toStdString() << " cycle " << i;
    }
  }
}

TEST(RequestsFile, AFaultyFileIsAUsageErrorNamingTheFault) {
  testing::TempFolder folder;
  struct Case {
    const char* what;
    std::string content;  // empty: no file at all
    const char* says;
  };
  const std::vector<Case> cases = {
      {"missing", "", "cannot be read"},
      {"too large", "[" + std::string(1u << 20, ' ') + "]", "more than the 1048576"},
      {"not JSON", "[\n {\"host\": \"a\",}\n]", "is not JSON: "},
      {"not JSON, placed", "[\n {\"host\" \"a\"}\n]", "at line 2, column"},
      {"not an array", "{\"host\": \"a\"}", "must hold an array of requests"},
      {"empty", "[]", "names no device"},
      {"not an object", "[{\"host\": \"a\", \"tag\": \"T\"}, 7]", "request 2: not an object"},
      {"no host", "[{\"tag\": \"T\"}]", "request 1: no \"host\""},
      {"host a number", "[{\"host\": 7, \"tag\": \"T\"}]", "request 1: \"host\" must be text"},
      {"bad port", "[{\"host\": \"a:70000\", \"tag\": \"T\"}]",
       "request 1: \"host\": not a port number in 'a:70000'"},
      {"misspelt field", "[{\"host\": \"a\", \"class\": 1, \"instance\": 1, \"atribute\": 1}]",
       "request 1: unknown field \"atribute\""},
      {"field of another type", "[{\"host\": \"a\", \"tag\": true}]",
       "request 1: \"tag\" must be text or a whole number"},
      {"fraction", "[{\"host\": \"a\", \"class\": 1.5, \"instance\": 1, \"attribute\": 1}]",
       "request 1: \"class\" must be text or a whole number"},
      {"field not a number",
       "[{\"host\": \"a\", \"class\": \"0x64\", \"instance\": \"one\", \"attribute\": 1}]",
       "request 1: instance 'one': 'one' is not a number or range"},
      {"no fields", "[{\"host\": \"a\"}]", "request 1: needs class, instance and attribute, or tag"},
      {"both forms", "[{\"host\": \"a\", \"tag\": \"T\", \"class\": 1}]",
       "request 1: give either tag or class"},
      {"twice", "[{\"host\": \"a\", \"tag\": \"T\"}, {\"host\": \"a:44818\", \"tag\": \"U\"}]",
       "the device a is named twice"},
      {"a field given twice",
       "[{\"host\": \"a\", \"tag\": \"T\"}, {\"host\": \"b\", \"tag\": \"U\", \"tag\": \"V\"}]",
       "request 2: \"tag\" is given twice"},
      {"a field given twice, once escaped",
       "[{\"host\": \"a\", \"tag\": \"T\"}, {\"host\": \"b\", \"t\\u0061g\": \"U\", \"tag\": \"V\"}]",
       "request 2: \"tag\" is given twice"},
      {"the host given twice", "[{\"host\": \"a\", \"tag\": {\"x\": 1}, \"host\": \"b\"}]",
       "request 1: \"host\" is given twice"},
      {"a NUL in the tag", "[{\"host\": \"a\", \"tag\": \"Speed\\u0000Other\"}]",
       "request 1: \"tag\" holds a NUL character"},
      {"a NUL in the host", "[{\"host\": \"a\\u0000b\", \"tag\": \"T\"}]",
       "request 1: \"host\" holds a NUL character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path file =
        c.content.empty() ? folder.path() / "none.json" : folder.WriteFile("requests.json", c.content);
    const CliRun run = RunCli({"poll", "--requests", QString::fromStdString(file.string()), "--cycles", "1"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(
        run.err.startsWith("quillmar-cli: --requests " + QString::fromStdString(file.string()) + ": "))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
  }
}

TEST(ManyDevicesCommandLine, UsageErrorsOfSeveralDevices) {
  const struct {
    QStringList arguments;
    const char* says;
  } cases[] = {
      {{"poll", "--requests", "x.json", "127.0.0.1", "--cycles", "1"},
       "either as arguments or in --requests"},
      {{"poll", "--requests", "x.json", "--tag", "T"}, "--requests gives each device its fields"},
      {{"poll", "127.0.0.1", "127.0.0.1:44818", "--tag", "T"}, "the device 127.0.0.1 is named twice"},
      {{"read", "127.0.0.1", "127.0.0.2", "--tag", "T"}, "only poll takes several devices"},
      {{"poll", "127.0.0.1", "--tag", "T", "--workers", "0"}, "--workers takes a whole number from 1 to 256"},
      {{"discover", "--format", "influx"}, "jsonl and influx carry values"},
      {{"poll", "127.0.0.1", "--tag", "T", "--format", "xml"}, "table, csv, json, jsonl or influx"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments.join(' ').toStdString();
    EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
  }
}

}  // namespace
}  // namespace quillmar
