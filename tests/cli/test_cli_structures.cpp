// quillmar-cli on a simulated controller's structured tags: one row per member, member reads and member
// writes.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/cli/cli_process.h"
#include "tests/common/loopback_devices.h"

namespace quillmar {
namespace {

using testing::RunCli;

// Pump as the simulator lays it out (116 bytes): Running bit 0 and Fault bit 1 of the hidden
// SINT at 0, Speed REAL at 4, Inner (Count DINT at 0, Ready bit 0 of the SINT at 4; 8 bytes)
// at 8, Hist DINT[3] at 16, Label STRING (LEN DINT, DATA SINT[82]) at 28.
std::vector<std::uint8_t> PumpBytes() {
  std::vector<std::uint8_t> bytes(116, 0);
  bytes[0] = 0x02;                                        // Running false, Fault true
  const std::uint8_t speed[] = {0x00, 0x00, 0x20, 0x40};  // 2.5
  std::copy(std::begin(speed), std::end(speed), bytes.begin() + 4);
  bytes[8] = 7;                                     // Inner.Count
  bytes[12] = 0x01;                                 // Inner.Ready
  bytes[16] = 1, bytes[20] = 2, bytes[24] = 3;      // Hist
  bytes[28] = 2, bytes[32] = 'H', bytes[33] = 'i';  // Label "Hi"
  return bytes;
}

class CliStructures : public ::testing::Test {
 protected:
  void SetUp() override {
    simulator::SimulatorConfig config;
    const std::string error = simulator::applyOptions(
        {"--udt", "Inner=Count:DINT,Ready:BOOL", "--udt",
         "Pump=Running:BOOL,Fault:BOOL,Speed:REAL,Inner:Inner,Hist:DINT[3],Label:STRING", "--tag",
         "Pump1:Pump", "--tag", "Level:DINT=9", "--program-tag", "Main/Feed:Pump"},
        config);
    ASSERT_EQ(error, "");
    device = testing::StartSimulator(config);
    ASSERT_TRUE(device);
    auto pump = *device->model().tag("Pump1");
    pump.values = PumpBytes();
    device->model().setTag(pump);
  }
  QString Target() const {
    return QString::fromStdString(device->address()) + ":" + QString::number(device->tcpPort());
  }
  std::vector<std::uint8_t> Bytes(const std::string& tag) const { return device->model().tag(tag)->values; }
  QJsonArray ReadJson(const QString& tags) {
    const auto run = RunCli({"read", Target(), "--tag", tags, "--format", "json"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    return QJsonDocument::fromJson(run.out.toUtf8()).array();
  }

  std::unique_ptr<simulator::DeviceSimulator> device;
};

TEST_F(CliStructures, AStructuredTagReadsAsOneRowPerMemberNestedAndBitsIncluded) {
  const QJsonArray rows = ReadJson("Level,Pump1");
  struct Expected {
    const char* name;
    const char* hex;
    const char* meaning;
  };
  const Expected expected[] = {
      {"Level", "0x00000009", ""},
      {"Pump1.Running", "0x00", "false"},
      {"Pump1.Fault", "0x01", "true"},
      {"Pump1.Speed", "0x40200000", ""},
      {"Pump1.Inner.Count", "0x00000007", ""},
      {"Pump1.Inner.Ready", "0x01", "true"},
      {"Pump1.Hist", "0x00000001, 0x00000002, 0x00000003", ""},
      {"Pump1.Label", nullptr, "\"Hi\""},
  };
  ASSERT_EQ(rows.size(), static_cast<qsizetype>(std::size(expected)))
      << QJsonDocument(rows).toJson().toStdString();
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const QJsonObject row = rows[i].toObject();
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(row["name"].toString(), expected[i].name);
    EXPECT_TRUE(row["ok"].toBool());
    if (expected[i].hex) {
      EXPECT_EQ(row["hex"].toString(), expected[i].hex);
    }
    EXPECT_EQ(row["meaning"].toString(), expected[i].meaning);
  }
  EXPECT_DOUBLE_EQ(rows[3].toObject()["float"].toArray()[0].toDouble(), 2.5);
}

TEST_F(CliStructures, AProgramsStructuredTagAndAMemberAskedDirectly) {
  const QJsonArray feed = ReadJson("Program:Main.Feed");
  ASSERT_EQ(feed.size(), 7);
  EXPECT_EQ(feed[4].toObject()["name"].toString(), "Program:Main.Feed.Inner.Ready");
  // A member by its name is a tag of its own: one row, its own type.
  const QJsonArray speed = ReadJson("Pump1.Speed,Pump1.Inner");
  ASSERT_EQ(speed.size(), 3);
  EXPECT_EQ(speed[0].toObject()["name"].toString(), "Pump1.Speed");
  EXPECT_DOUBLE_EQ(speed[0].toObject()["float"].toArray()[0].toDouble(), 2.5);
  // A nested structure asked by name grows into its own members.
  EXPECT_EQ(speed[1].toObject()["name"].toString(), "Pump1.Inner.Count");
  EXPECT_EQ(speed[2].toObject()["name"].toString(), "Pump1.Inner.Ready");
}

TEST_F(CliStructures, AMemberWriteChangesThatMemberOnly) {
  auto run = RunCli({"write", Target(), "--tag", "Pump1.Speed", "--value", "4"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  std::vector<std::uint8_t> expected = PumpBytes();
  expected[6] = 0x80;  // 4.0 is 0x40800000
  EXPECT_EQ(Bytes("Pump1"), expected);
  // A BOOL member sets its bit in the host byte and leaves its neighbour's.
  run = RunCli({"write", Target(), "--tag", "Pump1.Running", "--value", "1"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  expected[0] = 0x03;
  EXPECT_EQ(Bytes("Pump1"), expected);
}

TEST_F(CliStructures, AStructureWithoutTemplateStaysOneRow) {
  simulator::SimulatorConfig config;
  config.tags.push_back({.name = "Blob",
                         .type = CIP_TYPE_DINT,
                         .elementCount = 1,
                         .values = {1, 2, 3, 4},
                         .structureHandle = 0x1234,
                         .structureSize = 4});
  auto plain = testing::StartSimulator(config);
  ASSERT_TRUE(plain);
  const auto run =
      RunCli({"read", QString::fromStdString(plain->address()) + ":" + QString::number(plain->tcpPort()),
              "--tag", "Blob", "--format", "json"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const QJsonArray rows = QJsonDocument::fromJson(run.out.toUtf8()).array();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].toObject()["name"].toString(), "Blob");
}

}  // namespace
}  // namespace quillmar
