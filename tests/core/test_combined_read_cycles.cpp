// Read cycles with combined reads and with one request per entry give the same rows, statistics, writes and
// files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/value_decoding.h"
#include "core/value_export.h"
#include "core/worker_commands.h"
#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

// Everything a cycle leaves behind that a user sees, saves or logs, as plain text and bytes.
struct CycleSnapshot {
  std::vector<std::string> rows;  // per row: status, answer bytes and every decoded text
  std::uint32_t reads_succeeded = 0, reads_failed = 0, writes_succeeded = 0, writes_failed = 0;
  std::string csv;
  std::string log;
  bool operator==(const CycleSnapshot&) const = default;
};

std::string Hex(const ByteBuffer& bytes) {
  std::string text;
  char digits[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

class CombinedReadCycles : public ::testing::Test {
 protected:
  static simulator::SimulatorConfig Configuration() {
    simulator::SimulatorConfig config;
    for (std::uint16_t attribute = 1; attribute <= 40; ++attribute) {
      std::vector<std::uint8_t> value(attribute % 5 + 1);
      for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<std::uint8_t>(attribute * 7 + i);
      config.attributes.push_back({100, 1, attribute, value, true});
    }
    // Answers too large to share a packet's reply with each other.
    config.attributes.push_back({100, 1, 41, std::vector<std::uint8_t>(300, 0x5A), true});
    config.attributes.push_back({100, 1, 42, std::vector<std::uint8_t>(300, 0xA5), true});
    config.tags.push_back(*simulator::parseTagDescription("EngineSpeed:REAL=1500.5"));
    config.tags.push_back(*simulator::parseTagDescription("TankLevels:INT[3]=10,-20,30"));
    config.tags.push_back(*simulator::parseTagDescription("Running:BOOL=1"));
    config.tags.push_back(*simulator::parseTagDescription("Big:DINT[200]"));
    return config;
  }

  void SetUp() override {
    ASSERT_EQ(library_.Load(testing::LibraryFolder()), 1);
    port_ = testing::FreeUdpPort();
    device_ = testing::StartSimulator(Configuration(), testing::NextLoopbackAddress(), port_);
    context_.library = &library_;
    options_.broadcast_address = WideString(u"127.255.255.255");
    context_.options = [this] { return options_; };
    context_.discovery_port = port_;
    context_.post = [](unsigned, std::uintptr_t, std::intptr_t) {};
    RunCommand(context_, CommandKind::kDiscover);
    ASSERT_EQ(library_.devices().Count(), 1u);
  }

  // Three cycles and a write between them, with or without combining, on a fresh request;
  // the device's values are put back afterwards so that the other way starts alike.
  std::vector<CycleSnapshot> Run(const RequestFields& fields, bool combine,
                                 const PendingWrite& write_template) {
    Request request;
    context_.request = &request;
    context_.read_fields = [fields] { return std::optional<RequestFields>(fields); };
    options_.combine_reads = combine;
    std::vector<CycleSnapshot> snapshots;
    for (int cycle = 0; cycle < 3; ++cycle) {
      if (cycle == 2) {
        PendingWrite write = write_template;
        write.list_generation = request.generation();
        RunCommand(context_, CommandKind::kWrite, &write);
      }
      RunCommand(context_, CommandKind::kRead);
      snapshots.push_back(Snapshot(request));
    }
    const auto config = Configuration();
    for (const auto& attribute : config.attributes) device_->model().setAttribute(attribute);
    for (const auto& tag : config.tags) device_->model().setTag(tag);
    return snapshots;
  }

  CycleSnapshot Snapshot(Request& request) {
    CycleSnapshot snapshot;
    std::vector<ValueRowTexts> texts;
    {
      std::lock_guard lock(request.lock());
      for (std::uint32_t i = 0; i < request.entry_count(); ++i) {
        AddressEntry& entry = request.entry(i);
        DecodedRow row;
        DecodeRow(entry, request.epath_form(), AliasData{}, row);
        snapshot.rows.push_back(
            std::to_string(entry.read_status) + "|" + Hex(entry.response) + "|" + row.name.ToUtf8Bytes() +
            "|" + row.size.ToUtf8Bytes() + "|" + row.hex.ToUtf8Bytes() + "|" + row.dec.ToUtf8Bytes() + "|" +
            row.float_text.ToUtf8Bytes() + "|" + row.bin.ToUtf8Bytes() + "|" + row.percent.ToUtf8Bytes() +
            "|" + row.minimum.ToUtf8Bytes() + "|" + row.maximum.ToUtf8Bytes());
        texts.push_back({row.name, row.hex, row.float_text, WideString()});
      }
    }
    snapshot.reads_succeeded = request.reads_succeeded;
    snapshot.reads_failed = request.reads_failed;
    snapshot.writes_succeeded = request.writes_succeeded;
    snapshot.writes_failed = request.writes_failed;
    const auto source = [&texts](std::size_t row) -> std::optional<ValueRowTexts> {
      if (row >= texts.size()) return std::nullopt;
      return texts[row];
    };
    const auto csv = folder_ / "values.csv";
    EXPECT_EQ(SaveValuesCsv(testing::Wide(csv), source), 1);
    snapshot.csv = testing::TempFolder::ReadFile(csv);
    const LocalTime time{15, 12, 2026, 10, 0, 0};
    for (const ValueRowTexts& row : texts) snapshot.log += ValueLogLine(time, row).ToUtf8Bytes() + "\n";
    return snapshot;
  }

  void ExpectSameBothWays(const RequestFields& fields, const PendingWrite& write) {
    const auto single = Run(fields, false, write);
    const auto combined = Run(fields, true, write);
    ASSERT_EQ(single.size(), combined.size());
    for (std::size_t cycle = 0; cycle < single.size(); ++cycle) {
      SCOPED_TRACE("cycle " + std::to_string(cycle));
      ASSERT_EQ(single[cycle].rows.size(), combined[cycle].rows.size());
      for (std::size_t row = 0; row < single[cycle].rows.size(); ++row) {
        EXPECT_EQ(single[cycle].rows[row], combined[cycle].rows[row]) << "row " << row;
      }
      EXPECT_EQ(single[cycle], combined[cycle]);
    }
  }

  AccessLibrary library_;
  WorkerContext context_;
  ViewerOptionValues options_;
  std::uint16_t port_ = 0;
  std::unique_ptr<simulator::DeviceSimulator> device_;
  testing::TempFolder folder_;
};

TEST_F(CombinedReadCycles, EPathRowsStatisticsWritesAndFilesAreTheSameBothWays) {
  RequestFields fields;
  fields.service = u"0x0E";
  fields.class_text = u"100,1,0x64";
  fields.instance = u"1,2";
  fields.attribute = u"1-42,200";
  fields.epath_form = true;
  fields.device = library_.devices().At(0)->key();
  // Set Attribute Single on 100/1/4 (row 3, five bytes), which the third cycle reads back.
  PendingWrite write{3, 0, true, 100, 1, 4, {}, {0xDE, 0xAD, 0xBE, 0xEF, 0x01}};
  ExpectSameBothWays(fields, write);
  const auto requests = device_->receivedMessageRequests();
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                          [](const auto& r) { return !r.empty() && r[0] == 0x0A; }));
}

TEST_F(CombinedReadCycles, TagRowsStatisticsWritesAndFilesAreTheSameBothWays) {
  RequestFields fields;
  fields.tag = u"EngineSpeed,TankLevels,Running,Missing,Big,EngineSpeed";
  fields.count = u"3";
  fields.epath_form = false;
  fields.device = library_.devices().At(0)->key();
  PendingWrite write{
      1, 0, false, 0, 0, 0, WideString(u"TankLevels"), {0xC3, 0x00, 0x03, 0x00, 1, 0, 2, 0, 3, 0}};
  ExpectSameBothWays(fields, write);
}

TEST_F(CombinedReadCycles, AnAdapterThatRefusesPacketsGivesTheSameRows) {
  simulator::Faults refuses;
  refuses.refuseMultipleService = true;
  device_->setFaults(refuses);
  RequestFields fields;
  fields.service = u"0x0E";
  fields.class_text = u"100";
  fields.instance = u"1";
  fields.attribute = u"1-10,99";
  fields.epath_form = true;
  fields.device = library_.devices().At(0)->key();
  PendingWrite write{0, 0, true, 100, 1, 1, {}, {0x01, 0x02}};
  ExpectSameBothWays(fields, write);
}

// A device that stops answering costs a cycle one time-out, not one more for each entry: the
// entries are not asked again on their own once the combined exchange got no answer at all.
TEST_F(CombinedReadCycles, ASilentDeviceCostsOneTimeOutPerCycle) {
  simulator::Faults silent;
  silent.silent = true;
  device_->setFaults(silent);
  RequestFields fields;
  fields.service = u"0x0E";
  fields.class_text = u"100";
  fields.instance = u"1";
  fields.attribute = u"1-3";
  fields.epath_form = true;
  fields.device = library_.devices().At(0)->key();
  Request request;
  context_.request = &request;
  context_.read_fields = [fields] { return std::optional<RequestFields>(fields); };
  options_.combine_reads = true;
  const int connections_before = device_->connectionsAccepted();
  const auto started = std::chrono::steady_clock::now();
  RunCommand(context_, CommandKind::kRead);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  RecordProperty("silent_cycle_seconds", std::to_string(seconds));
  EXPECT_EQ(device_->connectionsAccepted() - connections_before, 1);
  std::lock_guard lock(request.lock());
  ASSERT_EQ(request.entry_count(), 3u);
  for (std::uint32_t i = 0; i < request.entry_count(); ++i) {
    EXPECT_EQ(request.entry(i).read_status, 0);
    EXPECT_EQ(request.entry(i).outcome.kind, DeviceOutcome::Kind::kTimeout) << "row " << i;
  }
  EXPECT_EQ(request.reads_failed, 3u);
}

}  // namespace
}  // namespace quillmar
