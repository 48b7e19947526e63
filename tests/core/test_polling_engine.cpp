// Polling decisions with a recording host, and worker commands against the real library and simulators.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/polling_engine.h"
#include "resources/string_table.h"
#include "tests/common/loopback_devices.h"

namespace quillmar {
namespace {

class RecordingHost : public PollingController::Host {
 public:
  int PostCommand(CommandKind kind, std::int32_t row) override {
    posts.push_back({kind, row});
    return posting_works ? 1 : 0;
  }
  void ArmRefreshTimer(std::uint32_t milliseconds) override { armed = milliseconds; }
  void KillRefreshTimer() override { armed.reset(); }
  void ShowPollingState(bool polling) override { shown_polling = polling; }
  bool IsCellEditorOpen() override { return editor_open; }
  bool RefreshTable() override {
    ++refreshes;
    return any_failed;
  }
  void ShowStatus(std::optional<unsigned> message) override { status = message; }

  std::vector<std::pair<CommandKind, std::int32_t>> posts;
  bool posting_works = true;
  std::optional<std::uint32_t> armed;
  std::optional<bool> shown_polling;
  bool editor_open = false;
  bool any_failed = false;
  int refreshes = 0;
  std::optional<unsigned> status = 999;
};

TEST(PollingController, TimerIsArmedOnlyAfterTheRefreshAndStopsAtOnce) {
  RecordingHost host;
  PollingController polling(host);
  polling.set_period(250);
  polling.TogglePolling();
  EXPECT_EQ(host.shown_polling, true);
  ASSERT_EQ(host.posts.size(), 1u);
  EXPECT_EQ(host.posts[0].first, CommandKind::kRead);
  EXPECT_FALSE(host.armed);  // not while the read is outstanding

  polling.OnReadDone();
  EXPECT_EQ(host.armed, 250u);
  EXPECT_EQ(host.status, std::nullopt);

  polling.OnTimer();
  EXPECT_EQ(host.posts.size(), 2u);
  EXPECT_FALSE(host.armed);

  // Stopping while that read is outstanding: its refresh no longer arms the timer.
  polling.TogglePolling();
  EXPECT_EQ(host.shown_polling, false);
  host.any_failed = true;
  polling.OnReadDone();
  EXPECT_FALSE(host.armed);
  EXPECT_EQ(host.status, kTextCannotRead);
}

TEST(PollingController, EditorPausesPeriodZeroAndFailedPosting) {
  RecordingHost host;
  PollingController polling(host);
  polling.set_period(1000);
  polling.TogglePolling();
  polling.OnReadDone();
  host.editor_open = true;
  polling.OnTimer();
  EXPECT_EQ(host.posts.size(), 1u);  // paused while the editor is open
  EXPECT_EQ(host.armed, 1000u);      // the timer keeps running
  host.editor_open = false;
  polling.OnTimer();
  EXPECT_EQ(host.posts.size(), 2u);

  // A read that cannot be queued re-arms the timer so polling recovers.
  host.posting_works = false;
  polling.RequestRead();
  EXPECT_EQ(host.armed, 1000u);

  // Period 0: the first read happens, then no more; the button stays in its stop state.
  RecordingHost zero_host;
  PollingController zero(zero_host);
  zero.set_period(0);
  zero.TogglePolling();
  zero.OnReadDone();
  EXPECT_FALSE(zero_host.armed);
  EXPECT_TRUE(zero.polling());
}

TEST(PollingController, PendingStartAndWriteResults) {
  RecordingHost host;
  PollingController polling(host);
  polling.set_pending_start(true);
  polling.OnSearchFound(false);
  EXPECT_FALSE(polling.polling());
  EXPECT_TRUE(polling.pending_start());
  polling.OnSearchFound(true);
  EXPECT_TRUE(polling.polling());
  EXPECT_FALSE(polling.pending_start());
  polling.OnSearchFound(true);  // only the first search starts polling
  EXPECT_TRUE(polling.polling());

  // A user who started polling before the devices arrived finds it stopped again.
  RecordingHost early_host;
  PollingController early(early_host);
  early.set_pending_start(true);
  early.TogglePolling();
  early.OnSearchFound(true);
  EXPECT_FALSE(early.polling());

  polling.OnWriteDone(std::nullopt);  // the row is gone: the status line stays
  EXPECT_EQ(host.status, 999u);
  polling.OnWriteDone(true);
  EXPECT_EQ(host.status, kTextCannotWrite);
  polling.OnWriteDone(false);
  EXPECT_EQ(host.status, std::nullopt);
  EXPECT_EQ(polling.PostWrite(4), 1);
  EXPECT_EQ(host.posts.back(), std::make_pair(CommandKind::kWrite, 4));
}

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
    context_.broadcast_address = [] { return WideString(u"127.255.255.255"); };
    context_.discovery_port = port_;
    context_.post = [this](unsigned message, std::uintptr_t wparam) { posted_.push_back({message, wparam}); };
    RunCommand(context_, CommandKind::kDiscover, 0);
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
  RequestFields fields_;
  std::uint16_t port_ = 0;
  std::unique_ptr<simulator::DeviceSimulator> device_;
  std::vector<std::pair<unsigned, std::uintptr_t>> posted_;
};

TEST_F(WorkerCommandsTest, ReadCountsEveryEntryAndPostsReadDone) {
  RunCommand(context_, CommandKind::kRead, 0);
  ASSERT_EQ(posted_.back(), std::make_pair(kMsgReadDone, std::uintptr_t{0}));
  EXPECT_EQ(request_.reads_succeeded, 2u);
  EXPECT_EQ(request_.reads_failed, 1u);
  std::lock_guard lock(request_.lock());
  EXPECT_EQ(request_.entry(0).response, (ByteBuffer{0x11, 0x22}));
  EXPECT_EQ(request_.entry(1).read_status, 0);

  // A device that vanished after a new search: nothing is read.
  fields_.device = 12345;
  RunCommand(context_, CommandKind::kRead, 0);
  EXPECT_EQ(request_.reads_succeeded + request_.reads_failed, 0u);
}

TEST_F(WorkerCommandsTest, WriteToARowThatNoLongerExistsIsDropped) {
  RunCommand(context_, CommandKind::kRead, 0);
  {
    std::lock_guard lock(request_.lock());
    request_.entry(2).write_data = {0x00, 0x10};
  }
  RunCommand(context_, CommandKind::kWrite, 2);
  EXPECT_EQ(posted_.back(), std::make_pair(kMsgWriteDone, std::uintptr_t{2}));
  EXPECT_EQ(request_.writes_succeeded, 1u);
  EXPECT_EQ(device_->model().attribute(100, 1, 3), (std::vector<std::uint8_t>{0x00, 0x10}));

  RunCommand(context_, CommandKind::kWrite, 7);
  EXPECT_EQ(posted_.back(), std::make_pair(kMsgWriteDone, std::uintptr_t{7}));
  EXPECT_EQ(request_.writes_succeeded + request_.writes_failed, 1u);
}

TEST_F(WorkerCommandsTest, TheDeviceListIsFreeWhileASlowDeviceIsRead) {
  simulator::Faults slow;
  slow.delayMilliseconds = 800;
  device_->setFaults(slow);
  fields_.attribute = u"1";
  std::thread worker([this] { RunCommand(context_, CommandKind::kRead, 0); });
  while (device_->connectionsAccepted() == 0) std::this_thread::yield();
  // The window locks the list to show device information; it must not wait for the device.
  const bool locked = library_.devices().mutex().try_lock();
  if (locked) library_.devices().mutex().unlock();
  worker.join();
  EXPECT_TRUE(locked);
}

}  // namespace
}  // namespace quillmar
