// Worker commands against the real access library and simulators on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>

#include "core/worker_commands.h"
#include "tests/common/loopback_devices.h"

namespace quillmar {
namespace {

class WorkerCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(library_.Load(testing::LibraryFolder()), 1);
    port_ = testing::FreeUdpPort();
    simulator::SimulatorConfig config;
    config.attributes.push_back({100, 1, 1, {0x11, 0x22}, true});
    config.attributes.push_back({100, 1, 3, {0x33, 0x44}, true});
    device_ = testing::StartSimulator(config, "127.0.0.9", port_);
    context_.library = &library_;
    context_.request = &request_;
    options_.broadcast_address = WideString(u"127.255.255.255");
    options_.combine_reads = false;  // one request per entry, so that each read is counted
    context_.options = [this] { return options_; };
    context_.discovery_port = port_;
    context_.post = [this](unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
      posted_.push_back({message, wparam, lparam});
    };
    RunCommand(context_, CommandKind::kDiscover);
    ASSERT_EQ(library_.devices().Count(), 1u);
    fields_.service = u"0x0E";
    fields_.class_text = u"100";
    fields_.instance = u"1";
    fields_.attribute = u"1-3";
    fields_.epath_form = true;
    fields_.device = library_.devices().At(0)->key();
    context_.read_fields = [this] { return std::optional<RequestFields>(fields_); };
  }

  AccessLibrary library_;
  Request request_;
  WorkerContext context_;
  ViewerOptionValues options_;
  RequestFields fields_;
  std::uint16_t port_ = 0;
  std::unique_ptr<simulator::DeviceSimulator> device_;
  std::vector<std::tuple<unsigned, std::uintptr_t, std::intptr_t>> posted_;
};

TEST_F(WorkerCommandsTest, ReadCountsEveryEntryAndPostsReadDone) {
  RunCommand(context_, CommandKind::kRead);
  ASSERT_EQ(std::get<0>(posted_.back()), kMsgReadDone);
  EXPECT_EQ(request_.reads_succeeded, 2u);
  EXPECT_EQ(request_.reads_failed, 1u);
  std::lock_guard lock(request_.lock());
  EXPECT_EQ(request_.entry(0).response, (ByteBuffer{0x11, 0x22}));
  EXPECT_EQ(request_.entry(1).read_status, 0);

  // A device that vanished after a new search: nothing is read.
  fields_.device = 12345;
  RunCommand(context_, CommandKind::kRead);
  EXPECT_EQ(request_.reads_succeeded + request_.reads_failed, 0u);
}

TEST_F(WorkerCommandsTest, AWriteSendsItsOwnBytesOrNothing) {
  RunCommand(context_, CommandKind::kRead);
  PendingWrite write;
  {
    std::lock_guard lock(request_.lock());
    write = {2, request_.generation(), true, 100, 1, 3, {}, {0x00, 0x10}};
  }
  RunCommand(context_, CommandKind::kWrite, &write);
  EXPECT_EQ(posted_.back(), std::make_tuple(kMsgWriteDone, std::uintptr_t{2},
                                            static_cast<std::intptr_t>(WriteOutcome::kWritten)));
  EXPECT_EQ(request_.writes_succeeded, 1u);
  EXPECT_EQ(device_->model().attribute(100, 1, 3), (std::vector<std::uint8_t>{0x00, 0x10}));

  // The user changed a field, and the next read rebuilt the list: the old write is dropped.
  fields_.attribute = u"3-1";
  RunCommand(context_, CommandKind::kRead);
  write.data = {0x77, 0x77};
  RunCommand(context_, CommandKind::kWrite, &write);
  EXPECT_EQ(std::get<2>(posted_.back()), static_cast<std::intptr_t>(WriteOutcome::kListChanged));
  EXPECT_EQ(device_->model().attribute(100, 1, 1), (std::vector<std::uint8_t>{0x11, 0x22}));
  EXPECT_EQ(request_.writes_succeeded + request_.writes_failed, 0u);
}

// Closing the window during a long read cycle against a device that does not answer must
// not wait one time-out per entry: the cycle stops between entries.
TEST_F(WorkerCommandsTest, AStopEndsTheReadCycleAfterTheCurrentEntry) {
  fields_.attribute = u"1-50";
  int asked = 0;
  context_.stop_requested = [&] { return ++asked > 2; };
  RunCommand(context_, CommandKind::kRead);
  EXPECT_EQ(request_.reads_succeeded + request_.reads_failed, 2u);
  EXPECT_EQ(std::get<0>(posted_.back()), kMsgReadDone);
}

TEST_F(WorkerCommandsTest, TheDeviceListIsFreeWhileASlowDeviceIsRead) {
  simulator::Faults slow;
  slow.delayMilliseconds = 800;
  device_->setFaults(slow);
  fields_.attribute = u"1";
  std::thread worker([this] { RunCommand(context_, CommandKind::kRead); });
  while (device_->connectionsAccepted() == 0) std::this_thread::yield();
  // The window locks the list to show device information; it must not wait for the device.
  const bool locked = library_.devices().mutex().try_lock();
  if (locked) library_.devices().mutex().unlock();
  worker.join();
  EXPECT_TRUE(locked);
}

TEST_F(WorkerCommandsTest, ACycleKeepsOneConnectionOpenOnlyWhenAsked) {
  fields_.attribute = u"1,3,1,3";
  const struct {
    bool keep;
    int connections;
  } cases[] = {{false, 4}, {true, 1}, {false, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keep);
    options_.keep_connection = c.keep;
    const int before = device_->connectionsAccepted();
    const std::uint32_t read_before = request_.reads_succeeded;  // counted on while the fields stay
    RunCommand(context_, CommandKind::kRead, 0);
    EXPECT_EQ(request_.reads_succeeded - read_before, 4u);
    EXPECT_EQ(request_.reads_failed, 0u);
    EXPECT_EQ(device_->connectionsAccepted() - before, c.connections);
  }
}

TEST_F(WorkerCommandsTest, ABatchAcrossCyclesRecoversByItselfFromAnAdapterThatClosesAfterAFault) {
  options_.keep_connection = true;
  simulator::Faults closes;
  closes.closeAfterErrorStatus = true;
  device_->setFaults(closes);
  // Attribute 2 does not exist: the adapter answers with an error and closes; 3 is still read.
  int before = device_->connectionsAccepted();
  RunCommand(context_, CommandKind::kRead, 0);
  EXPECT_EQ(request_.reads_succeeded, 2u);
  EXPECT_EQ(request_.reads_failed, 1u);
  EXPECT_EQ(device_->connectionsAccepted() - before, 2);

  // A cycle in which every answer breaks the connection fails; the next one reads again.
  fields_.attribute = u"1,3";
  simulator::Faults truncated;
  truncated.corruption = simulator::ReplyCorruption::kTruncated;
  device_->setFaults(truncated);
  RunCommand(context_, CommandKind::kRead, 0);
  EXPECT_EQ(request_.reads_failed, 2u);
  EXPECT_EQ(request_.reads_succeeded, 0u);
  device_->setFaults({});
  before = device_->connectionsAccepted();
  RunCommand(context_, CommandKind::kRead, 0);
  EXPECT_EQ(request_.reads_succeeded, 2u);  // the same fields: counted on from the last cycle
  EXPECT_EQ(request_.reads_failed, 2u);
  EXPECT_EQ(device_->connectionsAccepted() - before, 1);
}

TEST_F(WorkerCommandsTest, WhilePollingTheSessionLivesAcrossCyclesUntilPollingStopsAndSurvivesADrop) {
  CrossCycleBatch kept;
  bool polling = true;
  options_.keep_connection = true;
  context_.cross_cycle_batch = &kept;
  context_.polling = [&polling] { return polling; };
  fields_.attribute = u"1,3";
  const int before = device_->connectionsAccepted();
  for (int cycle = 0; cycle < 3; ++cycle) RunCommand(context_, CommandKind::kRead);
  EXPECT_EQ(device_->connectionsAccepted() - before, 1);
  EXPECT_TRUE(kept.IsOpen());

  // A write between cycles goes over the kept session, once.
  PendingWrite write;
  {
    std::lock_guard lock(request_.lock());
    write = {1, request_.generation(), true, 100, 1, 3, {}, {0x00, 0x20}};
  }
  device_->clearReceived();
  RunCommand(context_, CommandKind::kWrite, &write);
  EXPECT_EQ(device_->receivedMessageRequests().size(), 1u);
  EXPECT_EQ(device_->connectionsAccepted() - before, 1);

  // The device drops the session: the next cycle reads on a fresh one, every entry as before.
  device_->dropConnections();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  RunCommand(context_, CommandKind::kRead);
  EXPECT_EQ(request_.reads_succeeded, 2u * 4);
  EXPECT_EQ(request_.reads_failed, 0u);
  EXPECT_EQ(device_->connectionsAccepted() - before, 2);

  // Polling stops: the window posts the close, and the device sees the goodbye.
  device_->clearReceived();
  RunCommand(context_, CommandKind::kCloseConnection);
  EXPECT_FALSE(kept.IsOpen());
  const auto commands = device_->receivedCommands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), 0x66);  // UnRegisterSession

  // Reading once without polling opens a session for that cycle only.
  polling = false;
  RunCommand(context_, CommandKind::kRead);
  EXPECT_FALSE(kept.IsOpen());
  EXPECT_EQ(device_->connectionsAccepted() - before, 3);

  // A session left unused for the idle time is not reused.
  polling = true;
  RunCommand(context_, CommandKind::kRead);
  EXPECT_EQ(device_->connectionsAccepted() - before, 4);
  kept.Touch(std::chrono::steady_clock::now() - CrossCycleBatch::kIdleTime);
  RunCommand(context_, CommandKind::kRead);
  EXPECT_EQ(device_->connectionsAccepted() - before, 5);
}

}  // namespace
}  // namespace quillmar
