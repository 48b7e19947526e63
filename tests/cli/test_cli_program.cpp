// The built quillmar-cli against simulated devices on loopback: its commands, formats and exit statuses.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "storage/setting_table.h"
#include "storage/settings_store.h"
#include "tests/cli/cli_process.h"
#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

using ProgramRun = testing::CliRun;
using testing::RunCli;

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
    config.tags.push_back({"Count", CIP_TYPE_DINT, 1, {0x07, 0x00, 0x00, 0x00}});
    config.tags.push_back({"Flags", CIP_TYPE_BOOL, 2, {0x01, 0x00}});
    // 1.5, 2e6, -1e-6, 3.25: the middle two show no float.
    config.tags.push_back(
        {"Reals",
         CIP_TYPE_REAL,
         4,
         {0x00, 0x00, 0xC0, 0x3F, 0x00, 0x24, 0xF4, 0x49, 0xBD, 0x37, 0x86, 0xB5, 0x00, 0x00, 0x50, 0x40}});
    device_ = testing::StartSimulator(config, "127.0.0.31", discovery_port_);
    ASSERT_TRUE(device_);
    target_ = QStringLiteral("127.0.0.31:%1").arg(device_->tcpPort());
  }

  std::vector<std::uint8_t> TagBytes(const std::string& name) const {
    const auto tag = device_->model().tag(name);
    return tag ? tag->values : std::vector<std::uint8_t>();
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

// More devices than the discovery text holds (about 460 bytes each with a full-length name,
// 1 MiB of text): the rows that fit come out, and standard error says how many were left out.
TEST(CliDiscover, SaysHowManyDevicesWereLeftOut) {
  const std::uint16_t port = testing::FreeUdpPort();
  simulator::SimulatorConfig config;
  config.identity.productName = std::string(255, 'P');
  config.identitiesPerSearch = 8000;  // enough to overflow even when a slow receiver drops many
  auto plant = testing::StartSimulator(config, testing::NextLoopbackAddress(), port);
  ASSERT_TRUE(plant);
  const ProgramRun run = RunCli({"discover", "--broadcast", "127.255.255.255", "--port",
                                 QString::number(port), "--timeout", "1", "--format", "json"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const qsizetype rows = QJsonDocument::fromJson(run.out.toUtf8()).array().size();
  const QRegularExpressionMatch said =
      QRegularExpression(QStringLiteral("^quillmar-cli: (\\d+) more devices answered and were left out\n$"))
          .match(run.err);
  ASSERT_TRUE(said.hasMatch()) << run.err.toStdString();
  const int left_out = said.captured(1).toInt();
  EXPECT_GT(rows, 1000);
  EXPECT_GT(left_out, 0);
  EXPECT_LE(rows + left_out, 8000);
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

// Every element of an array keeps its place in the Float column: in the table, the CSV line
// and JSON (null where an element shows no float).
TEST_F(CliProgramTest, ArrayFloatsStayUnderTheirElements) {
  const ProgramRun table = RunCli({"read", target_, "--tag", "Reals:4"});
  ASSERT_EQ(table.status, 0) << table.err.toStdString();
  EXPECT_TRUE(table.out.contains("1.500, -, -, 3.250")) << table.out.toStdString();
  const ProgramRun csv = RunCli({"read", target_, "--tag", "Reals:4", "--format", "csv"});
  EXPECT_TRUE(csv.out.contains(";1.500, -, -, 3.250;")) << csv.out.toStdString();
  const ProgramRun json = RunCli({"read", target_, "--tag", "Reals:4", "--format", "json"});
  const QJsonArray floats =
      QJsonDocument::fromJson(json.out.toUtf8()).array()[0].toObject()["float"].toArray();
  ASSERT_EQ(floats.size(), 4) << json.out.toStdString();
  EXPECT_DOUBLE_EQ(floats[0].toDouble(), 1.5);
  EXPECT_TRUE(floats[1].isNull());
  EXPECT_TRUE(floats[2].isNull());
  EXPECT_DOUBLE_EQ(floats[3].toDouble(), 3.25);
}

// Instance 0 (the class's own attributes) and attribute 0 go to the device as asked.
TEST_F(CliProgramTest, InstanceAndAttributeZeroAreAsked) {
  const struct {
    QStringList fields;
    std::vector<std::uint8_t> request;  // Get Attribute Single, 16-bit logical segments (6 words)
  } cases[] = {
      {{"--class", "1", "--instance", "0", "--attribute", "1"},
       {0x0E, 0x06, 0x21, 0x00, 0x01, 0x00, 0x25, 0x00, 0x00, 0x00, 0x31, 0x00, 0x01, 0x00}},
      {{"--class", "1", "--instance", "1", "--attribute", "0"},
       {0x0E, 0x06, 0x21, 0x00, 0x01, 0x00, 0x25, 0x00, 0x01, 0x00, 0x31, 0x00, 0x00, 0x00}},
      {{"--class", "1", "--instance", "0-1", "--attribute", "1"},
       {0x0E, 0x06, 0x21, 0x00, 0x01, 0x00, 0x25, 0x00, 0x00, 0x00, 0x31, 0x00, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields.join(' ').toStdString());
    device_->clearReceived();
    const ProgramRun run = RunCli(QStringList{"read", target_, "--no-combine"} + c.fields);
    EXPECT_NE(run.status, 2) << run.err.toStdString();
    const auto requests = device_->receivedMessageRequests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), c.request), requests.end());
  }
}

TEST_F(CliProgramTest, CsvLinesHaveTheValueLogLayout) {
  const ProgramRun csv = RunCli({"poll", target_, "--tag", "Speed", "--cycles", "2", "--period", "10", "--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
  const QRegularExpression line("^\\d{1,2}\\.\\d{1,2}\\.\\d{4};\\d{1,2}:\\d{2}:\\d{2};Speed;0x3FC00000;1\\.500;\r$");
  const QStringList lines = csv.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2) << csv.out.toStdString();  // one block of one row per cycle
  for (const QString& text : lines) EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
}

TEST_F(CliProgramTest, PollWithKeepConnectionKeepsOneConnectionAcrossCyclesAndCombinesReads) {
  // Three cycles of two attributes at a period of 10 ms: combined, each cycle is one message.
  const struct {
    QStringList extra;
    int connections;
  } cases[] = {{{"--no-combine"}, 6},
               {{}, 3},
               {{"--keep-connection"}, 1},
               {{"--keep-connection", "--no-combine"}, 1}};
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

// A value that does not fit its row is refused with one line and exit status 1; nothing is
// written, not even to the rows it would fit.
TEST_F(CliProgramTest, AValueThatDoesNotFitIsRefusedAndNothingIsWritten) {
  struct Case {
    QStringList arguments;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"--attribute", "1", "--value", "70000"}, "does not fit in 2 bytes"},
      {{"--attribute", "1", "--value", "0x12345", "--as", "hex"}, "does not fit in 2 bytes"},
      {{"--attribute", "1", "--value", "12 34 56", "--as", "hex"}, "3 bytes typed, the value holds 2"},
      // Fits the 4 bytes of attribute 2, not the 2 of attribute 1: neither is written.
      {{"--attribute", "2,1", "--value", "70000"},
       "entry 2 (0x64 / 1 / 1): Not written: the value does not fit in 2 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const ProgramRun run = RunCli(QStringList{"write", target_, "--class", "100", "--instance", "1"} + c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_EQ(device_->model().attribute(100, 1, 1), (std::vector<std::uint8_t>{0x12, 0x34}));
    EXPECT_EQ(device_->model().attribute(100, 1, 2), (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x07}));
  }
}

// Without a notation the value is a number of the row's data type: the type the tag's answer
// names, or the one --as states. The bytes the device holds afterwards, little-endian IEEE 754
// single precision for a REAL (5.0 = 0x40A00000).
TEST_F(CliProgramTest, WritesTheTypedNumberOfTheTagsType) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    const char* what;
    QStringList arguments;
    const char* tag;  // whose bytes are checked; nullptr: EPath 100/1/2
    Bytes held;
  };
  const std::vector<Case> cases = {
      {"5 on a REAL", {"--tag", "Speed", "--value", "5"}, "Speed", {0x00, 0x00, 0xA0, 0x40}},
      {"-1.5e3 on a REAL", {"--tag", "Speed", "--value", "-1.5e3"}, "Speed", {0x00, 0x80, 0xBB, 0xC4}},
      {"stated REAL",
       {"--tag", "Speed", "--value", "0.25", "--as", "REAL"},
       "Speed",
       {0x00, 0x00, 0x80, 0x3E}},
      // The Dec notation keeps what an edited Dec cell writes: the bit pattern.
      {"Dec cell of a REAL",
       {"--tag", "Speed", "--value", "5", "--as", "dec"},
       "Speed",
       {0x05, 0x00, 0x00, 0x00}},
      {"5 on a DINT", {"--tag", "Count", "--value", "5"}, "Count", {0x05, 0x00, 0x00, 0x00}},
      {"-2 on a DINT",
       {"--tag", "Count", "--value", "-2", "--as", "dint"},
       "Count",
       {0xFE, 0xFF, 0xFF, 0xFF}},
      {"false on a BOOL", {"--tag", "Flags", "--value", "false"}, "Flags", {0x00, 0x00}},
      {"1 on a BOOL", {"--tag", "Flags", "--value", "1"}, "Flags", {0x01, 0x00}},
      {"stated REAL on a 4-byte EPath row",
       {"--class", "100", "--instance", "1", "--attribute", "2", "--value", "5", "--as", "real",
        "--byte-order", "msb"},
       nullptr,
       {0x40, 0xA0, 0x00, 0x00}},
      {"stated DINT on a 4-byte EPath row, low byte first",
       {"--class", "100", "--instance", "1", "--attribute", "2", "--value", "-2", "--as", "dint",
        "--byte-order", "cip"},
       nullptr,
       {0xFE, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = RunCli(QStringList{"write", target_} + c.arguments);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(c.tag ? TagBytes(c.tag) : device_->model().attribute(100, 1, 2), c.held);
  }
}

// A value outside the row's type, or a stated type the row is not, is refused naming the row,
// before anything is written to any row.
TEST_F(CliProgramTest, AValueOutsideTheTypeIsRefusedNamingTheRow) {
  struct Case {
    QStringList arguments;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"--tag", "Speed", "--value", "1e40"},
       "entry 1 (Speed): Not written: the number is outside the range of a REAL (nothing was written)"},
      {{"--tag", "Count", "--value", "3000000000"},
       "entry 1 (Count): Not written: the value is outside the range of a DINT"},
      {{"--tag", "Count", "--value", "-2147483649"}, "outside the range of a DINT"},
      {{"--tag", "Flags", "--value", "2"},
       "entry 1 (Flags): Not written: the value is outside the range of a BOOL"},
      // Speed takes 3e9 as a REAL, Count does not: neither is written.
      {{"--tag", "Speed,Count", "--value", "3000000000"},
       "entry 2 (Count): Not written: the value is outside"},
      {{"--tag", "Speed", "--value", "5", "--as", "dint"}, "entry 1 (Speed): the tag is a REAL, not a DINT"},
      {{"--class", "100", "--instance", "1", "--attribute", "1", "--value", "5", "--as", "dint"},
       "entry 1 (0x64 / 1 / 1): a DINT takes 4 bytes, the value holds 2"},
      {{"--class", "100", "--instance", "1", "--attribute", "2", "--value", "3000000000", "--as", "dint"},
       "entry 1 (0x64 / 1 / 2): Not written: the value is outside the range of a DINT"},
      {{"--class", "100", "--instance", "1", "--attribute", "2", "--value", "1e40", "--as", "real"},
       "outside the range of a REAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const ProgramRun run = RunCli(QStringList{"write", target_} + c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_EQ(TagBytes("Speed"), (std::vector<std::uint8_t>{0x00, 0x00, 0xC0, 0x3F}));
    EXPECT_EQ(TagBytes("Count"), (std::vector<std::uint8_t>{0x07, 0x00, 0x00, 0x00}));
    EXPECT_EQ(TagBytes("Flags"), (std::vector<std::uint8_t>{0x01, 0x00}));
    EXPECT_EQ(device_->model().attribute(100, 1, 2), (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x07}));
  }
  const ProgramRun unknown = RunCli({"write", target_, "--tag", "Speed", "--value", "5", "--as", "lreal"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(unknown.err.contains("--as takes hex, dec, float, bool, sint, int, dint or real, not 'lreal'"))
      << unknown.err.toStdString();
}

// BOOL tags say true or false in the Meaning column of the table and of JSON rows.
TEST_F(CliProgramTest, BoolTagsMeanTrueOrFalse) {
  const ProgramRun json = RunCli({"read", target_, "--tag", "Flags", "--count", "2", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err.toStdString();
  EXPECT_EQ(QJsonDocument::fromJson(json.out.toUtf8()).array()[0].toObject()["meaning"].toString(),
            "true, false");
  const ProgramRun table = RunCli({"read", target_, "--tag", "Flags", "--count", "2"});
  ASSERT_EQ(table.status, 0) << table.err.toStdString();
  EXPECT_TRUE(table.out.contains(QRegularExpression("Flags .* true, false *\n"))) << table.out.toStdString();
}

// JSON rows carry their time stamps; EPath values follow --byte-order.
TEST_F(CliProgramTest, JsonRowsHaveTimeStampsAndTheByteOrderIsChosen) {
  const ProgramRun poll = RunCli({"poll", target_, "--class", "100", "--instance", "1", "--attribute", "1",
                                  "--cycles", "2", "--period", "10", "--format", "json"});
  ASSERT_EQ(poll.status, 0) << poll.err.toStdString();
  const QRegularExpression iso("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}[+-]\\d{2}:\\d{2}$");
  int rows = 0;
  for (const QString& block : poll.out.split('\n', Qt::SkipEmptyParts)) {
    for (const QJsonValue& row : QJsonDocument::fromJson(block.toUtf8()).array()) {
      ++rows;
      EXPECT_TRUE(iso.match(row.toObject()["time"].toString()).hasMatch()) << block.toStdString();
    }
  }
  EXPECT_EQ(rows, 2);

  const struct {
    const char* order;
    const char* hex;
  } orders[] = {{"msb", "0x1234"}, {"cip", "0x3412"}};
  for (const auto& o : orders) {
    const ProgramRun read = RunCli({"read", target_, "--class", "100", "--instance", "1", "--attribute", "1",
                                    "--byte-order", o.order, "--format", "json"});
    ASSERT_EQ(read.status, 0) << read.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(read.out.toUtf8()).array()[0].toObject()["hex"].toString(), o.hex);
  }
  // In CIP order the low byte goes first on the wire.
  const ProgramRun write = RunCli({"write", target_, "--class", "100", "--instance", "1", "--attribute", "1",
                                   "--value", "0xBEEF", "--as", "hex", "--byte-order", "cip"});
  ASSERT_EQ(write.status, 0) << write.err.toStdString();
  EXPECT_EQ(device_->model().attribute(100, 1, 1), (std::vector<std::uint8_t>{0xEF, 0xBE}));
}

// Without --byte-order the user's setting "EPathByteOrder" decides, read as the window reads it:
// a stored value that is neither on (1) nor off (0) is the first-start value, off.
TEST_F(CliProgramTest, WithoutTheOptionTheStoredByteOrderDecides) {
  testing::TempFolder folder;
  const std::string config = (folder.path() / "config").string();
  const char* previous = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  const struct {
    const char* stored;
    QStringList option;
    const char* hex;
  } cases[] = {{"1", {}, "0x3412"},
               {"0", {}, "0x1234"},
               {"2", {}, "0x1234"},
               {"1", {"--byte-order", "msb"}, "0x1234"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    {
      SettingsStore store;
      ASSERT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey), 1);
      store.WriteString(u"EPathByteOrder", testing::Wide(c.stored));
      store.Close();
    }
    if (saved)
      ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    const ProgramRun read = RunCli(QStringList{"read", target_, "--class", "100", "--instance", "1",
                                               "--attribute", "1", "--format", "json"} +
                                       c.option,
                                   {{QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(config)}});
    ASSERT_EQ(read.status, 0) << read.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(read.out.toUtf8()).array()[0].toObject()["hex"].toString(), c.hex);
  }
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
      {"both forms",
       {"read", target_, "--tag", "A", "--class", "1", "--instance", "1", "--attribute", "1"},
       2,
       "either --tag"},
      {"bad port", {"read", "127.0.0.31:99999", "--tag", "A"}, 2, "not a port number"},
      {"no command", {"fetch"}, 2, "unknown command 'fetch'"},
      {"write without value", {"write", target_, "--tag", "Speed"}, 2, "write needs --value"},
      {"not a number", {"write", target_, "--tag", "Speed", "--value", "abc"}, 2, "is not a number"},
      {"class not a number",
       {"read", target_, "--class", "abc", "--instance", "1", "--attribute", "1"},
       2,
       "--class 'abc': 'abc' is not a number"},
      {"attribute read in part",
       {"read", target_, "--class", "1", "--instance", "1", "--attribute", "1,x,3"},
       2,
       "--attribute '1,x,3': 'x,3'"},
      {"empty instance",
       {"read", target_, "--class", "1", "--instance", "", "--attribute", "1"},
       2,
       "--instance is empty"},
      {"class 0",
       {"read", target_, "--class", "0", "--instance", "1", "--attribute", "1"},
       2,
       "--class '0': class 0 cannot be asked"},
      {"service 0 in a list",
       {"read", target_, "--service", "1,0", "--class", "1", "--instance", "1", "--attribute", "1"},
       2,
       "--service '1,0': service 0 cannot be asked"},
      {"broadcast not an address",
       {"discover", "--broadcast", "banana"},
       2,
       "--broadcast takes an IPv4 address"},
      {"byte order",
       {"read", target_, "--tag", "Speed", "--byte-order", "lsb"},
       2,
       "--byte-order takes cip or msb"},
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

// Every quillmar-cli line of the README runs as written, with only the addresses moved onto
// loopback: the devices' addresses become two simulators', the broadcast the loopback one (with
// the simulator's discovery port), ">> FILE" appends standard output to a file, and a pipe into
// a collector is left off with the output checked in its place. A poll meant to run until it is
// stopped is given two cycles.
TEST(CliProgram, TheReadmeExamplesRunAsWritten) {
  QFile readme(QStringLiteral(QUILLMAR_README));
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(readme.readAll());
  const qsizetype section = text.indexOf(QStringLiteral("## The command line"));
  ASSERT_GE(section, 0);
  const qsizetype start = text.indexOf(QStringLiteral("```sh\n"), section);
  const qsizetype end = text.indexOf(QStringLiteral("```"), start + 6);
  ASSERT_GT(end, start);
  const QStringList lines = text.mid(start + 6, end - start - 6).split('\n', Qt::SkipEmptyParts);

  const std::string address = testing::NextLoopbackAddress();
  const std::uint16_t discovery_port = testing::FreeUdpPort();
  simulator::SimulatorConfig config;
  config.tcpPort = 44818;  // the examples name no port or the standard one
  config.identity.productName = "Readme Adapter";
  for (std::uint16_t attribute = 1; attribute <= 7; ++attribute) {
    config.attributes.push_back({1, 1, attribute, {0x01, 0x00}, false});
  }
  config.attributes.push_back({0x64, 1, 4, {0x00, 0x00}, true});
  config.tags.push_back({"EngineSpeed", CIP_TYPE_REAL, 1, {0x00, 0x80, 0xBB, 0x44}});  // 1500
  config.tags.push_back({"TankLevels", CIP_TYPE_INT, 3, {0x01, 0x00, 0x02, 0x00, 0x03, 0x00}});
  auto device = testing::StartSimulator(config, address, discovery_port);
  ASSERT_TRUE(device);
  const std::string second_address = testing::NextLoopbackAddress();
  auto second = testing::StartSimulator(config, second_address, testing::FreeUdpPort());
  ASSERT_TRUE(second);
  testing::TempFolder folder;

  int examples = 0;
  for (QString line : lines) {
    if (!line.startsWith(QStringLiteral("quillmar-cli "))) continue;
    ++examples;
    SCOPED_TRACE(line.toStdString());
    QString output_file;
    if (const qsizetype redirect = line.indexOf(QStringLiteral(" >> ")); redirect >= 0) {
      output_file = line.mid(redirect + 4).trimmed();
      line.truncate(redirect);
    }
    if (const qsizetype pipe = line.indexOf(QStringLiteral(" | ")); pipe >= 0) line.truncate(pipe);
    QStringList words = line.split(' ', Qt::SkipEmptyParts);
    words.removeFirst();
    for (QString& word : words) {
      word.replace(QStringLiteral("192.168.1.255"), QStringLiteral("127.255.255.255"));
      word.replace(QStringLiteral("192.168.1.20"), QString::fromStdString(address));
      word.replace(QStringLiteral("192.168.1.21"), QString::fromStdString(second_address));
    }
    if (words[0] == QStringLiteral("poll") && !words.contains(QStringLiteral("--cycles"))) {
      words << QStringLiteral("--cycles") << QStringLiteral("2");
    }
    if (words[0] == QStringLiteral("discover")) words << QStringLiteral("--port") << QString::number(discovery_port);
    QProcess process;
    process.setProgram(QString::fromStdU16String(testing::LibraryFolder()) + QStringLiteral("quillmar-cli"));
    process.setArguments(words);
    process.setWorkingDirectory(QString::fromStdString(folder.path().string()));
    // The user's own settings (the byte order) stay out of the run: a fresh user's defaults.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((folder.path() / "config").string()));
    process.setProcessEnvironment(environment);
    if (!output_file.isEmpty()) process.setStandardOutputFile(output_file.startsWith('/') ? output_file
        : QString::fromStdString((folder.path() / output_file.toStdString()).string()), QIODevice::Append);
    process.start();
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    if (words[0] == QStringLiteral("discover")) {
      EXPECT_TRUE(out.contains(QStringLiteral("Readme Adapter")));
    }
    const QString format = words.indexOf(QStringLiteral("--format")) >= 0
                               ? words.value(words.indexOf(QStringLiteral("--format")) + 1)
                               : QString();
    if (format == QStringLiteral("json")) {
      const QJsonArray rows = QJsonDocument::fromJson(out.toUtf8()).array();
      ASSERT_EQ(rows.size(), 2) << out.toStdString();
      EXPECT_EQ(rows[1].toObject()["dec"].toArray().size(), 3) << out.toStdString();
    }
    if (format == QStringLiteral("jsonl")) {
      // Two devices, two tags, five cycles; the array's elements in "value".
      const QStringList rows = out.split('\n', Qt::SkipEmptyParts);
      EXPECT_EQ(rows.size(), 20) << out.toStdString();
      for (const QString& row : rows) {
        const QJsonObject object = QJsonDocument::fromJson(row.toUtf8()).object();
        if (object["tag"].toString() == QStringLiteral("TankLevels")) {
          EXPECT_EQ(object["value"].toArray(), (QJsonArray{1, 2, 3})) << row.toStdString();
        } else {
          EXPECT_EQ(object["value"].toDouble(), 1500.0) << row.toStdString();
        }
      }
    }
    if (format == QStringLiteral("influx")) {
      const QStringList rows = out.split('\n', Qt::SkipEmptyParts);
      EXPECT_EQ(rows.size(), 4) << out.toStdString();
      for (const QString& row : rows) {
        EXPECT_TRUE(row.startsWith(QStringLiteral("quillmar,host=")) &&
                    row.contains(QStringLiteral(",tag=EngineSpeed value=1500,status=\"success\" ")))
            << row.toStdString();
      }
    }
  }
  EXPECT_EQ(examples, 7);
  EXPECT_EQ(device->model().attribute(0x64, 1, 4), (std::vector<std::uint8_t>{0x12, 0x34}));
  const std::string log = testing::TempFolder::ReadFile(folder.path() / "Log.csv");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 10) << log;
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

namespace quillmar {
namespace {

// The command line with its data folder in `data_home`, so that the EDS folder is the test's.
ProgramRun RunCliWithData(const QStringList& arguments, const std::filesystem::path& data_home) {
  return RunCli(arguments, {{QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(data_home.string())}});
}

// Names attribute 0x64/1/1 of the test device (vendor 1, product 1, revision 1).
const char kPressureEds[] =
    "[Device]\nVendCode = 1;\nProdCode = 1;\nMajRev = 1;\n"
    "[Params]\nParam1 = 0, 6, \"20 64 24 01 30 01\", 0x0004, 0xC7, 2, \"Pressure\", \"bar\", \"\","
    " 0, 65535, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1;\n";

TEST_F(CliProgramTest, RowsCarryTheirMeaningFromTheStandardObjectsAndEdsFiles) {
  testing::TempFolder data;
  const ProgramRun identity = RunCliWithData(
      {"read", target_, "--class", "1", "--instance", "1", "--attribute", "1,7", "--format", "json"},
      data.path());
  ASSERT_EQ(identity.status, 0) << identity.err.toStdString();
  const QJsonArray rows = QJsonDocument::fromJson(identity.out.toUtf8()).array();
  ASSERT_EQ(rows.size(), 2) << identity.out.toStdString();
  EXPECT_EQ(rows[0].toObject()["meaning"].toString(), "Vendor ID: 1");
  EXPECT_EQ(rows[0].toObject()["meaning_name"].toString(), "Vendor ID");
  EXPECT_EQ(rows[0].toObject()["typed"].toDouble(), 1.0);
  EXPECT_EQ(rows[0].toObject()["name"].toString(),
            "0x01 Identity Object / 1 / 1");  // the row's own name stays
  EXPECT_EQ(rows[1].toObject()["meaning"].toString(), "Product Name: Line 3 Adapter");
  EXPECT_FALSE(rows[1].toObject().contains("typed"));  // a string has no number

  const ProgramRun table =
      RunCliWithData({"read", target_, "--class", "1", "--instance", "1", "--attribute", "7"}, data.path());
  ASSERT_EQ(table.status, 0);
  EXPECT_TRUE(table.out.startsWith("Name")) << table.out.toStdString();
  EXPECT_TRUE(table.out.section('\n', 0, 0).endsWith("Meaning")) << table.out.toStdString();
  EXPECT_TRUE(table.out.contains("Product Name: Line 3 Adapter")) << table.out.toStdString();

  // A vendor's attribute: nothing known, then named by --eds, then by the EDS folder.
  const QStringList pressure = {"read", target_,       "--class", "0x64",     "--instance",
                                "1",    "--attribute", "1",       "--format", "json"};
  const ProgramRun unknown = RunCliWithData(pressure, data.path());
  ASSERT_EQ(unknown.status, 0);
  EXPECT_EQ(QJsonDocument::fromJson(unknown.out.toUtf8()).array()[0].toObject()["meaning"].toString(), "");
  const std::filesystem::path eds = data.path() / "pressure.eds";
  std::ofstream(eds) << kPressureEds;
  const ProgramRun named =
      RunCliWithData(pressure + QStringList{"--eds", QString::fromStdString(eds.string())}, data.path());
  ASSERT_EQ(named.status, 0) << named.err.toStdString();
  const QJsonObject row = QJsonDocument::fromJson(named.out.toUtf8()).array()[0].toObject();
  EXPECT_EQ(row["meaning"].toString(), "Pressure: 1333.0 bar");  // 0x3412 in CIP order, one decimal
  EXPECT_DOUBLE_EQ(row["typed"].toDouble(), 1333.0);
  const std::filesystem::path folder = data.path() / "Brevanta/Quillmar/EDS";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(eds, folder / "pressure.eds");
  const ProgramRun matched = RunCliWithData(pressure, data.path());
  ASSERT_EQ(matched.status, 0) << matched.err.toStdString();
  EXPECT_EQ(QJsonDocument::fromJson(matched.out.toUtf8()).array()[0].toObject()["meaning"].toString(),
            "Pressure: 1333.0 bar");

  const ProgramRun broken =
      RunCliWithData(pressure + QStringList{"--eds", "/nonexistent/none.eds"}, data.path());
  EXPECT_EQ(broken.status, 2);
  EXPECT_TRUE(broken.err.contains("the EDS file /nonexistent/none.eds could not be read"))
      << broken.err.toStdString();
}

}  // namespace
}  // namespace quillmar
