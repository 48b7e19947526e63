// Polling decisions with a recording host.
#include <gtest/gtest.h>

#include <memory>

#include "core/polling_controller.h"
#include "resources/string_table.h"

namespace quillmar {
namespace {

class RecordingHost : public PollingController::Host {
 public:
  int PostCommand(CommandKind kind, const PendingWrite* write) override {
    posts.push_back({kind, write ? static_cast<std::int32_t>(write->row) : 0});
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
  void ShowStatus(std::optional<StatusMessage> message) override {
    status = message ? std::optional<unsigned>(message->text_id) : std::nullopt;
  }

  std::vector<std::pair<CommandKind, std::int32_t>> posts;
  bool posting_works = true;
  std::optional<std::uint32_t> armed;
  std::optional<bool> shown_polling;
  bool editor_open = false;
  bool any_failed = false;
  int refreshes = 0;
  std::optional<unsigned> status = 999;
};

// Options with the given refresh period, as the dialog leaves them.
std::unique_ptr<ViewerOptions> OptionsWithPeriod(std::uint32_t milliseconds) {
  auto options = std::make_unique<ViewerOptions>();
  ViewerOptionValues values;
  values.refresh_milliseconds = milliseconds;
  options->Choose(values);
  return options;
}

TEST(PollingDecisions, TimerIsArmedOnlyAfterTheRefreshAndStopsAtOnce) {
  RecordingHost host;
  const auto options = OptionsWithPeriod(250);
  PollingController polling(host, *options);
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

TEST(PollingDecisions, EditorPausesPeriodZeroAndFailedPosting) {
  RecordingHost host;
  const auto options = OptionsWithPeriod(1000);
  PollingController polling(host, *options);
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
  const auto zero_options = OptionsWithPeriod(0);
  PollingController zero(zero_host, *zero_options);
  zero.TogglePolling();
  zero.OnReadDone();
  EXPECT_FALSE(zero_host.armed);
  EXPECT_TRUE(zero.polling());
}

TEST(PollingDecisions, PendingStartAndWriteResults) {
  RecordingHost host;
  const ViewerOptions options;
  PollingController polling(host, options);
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
  const ViewerOptions early_options;
  PollingController early(early_host, early_options);
  early.set_pending_start(true);
  early.TogglePolling();
  early.OnSearchFound(true);
  EXPECT_FALSE(early.polling());

  // Every write that did not reach the device says why.
  const std::pair<WriteOutcome, std::optional<unsigned>> outcomes[] = {
      {WriteOutcome::kFailed, kTextCannotWrite},
      {WriteOutcome::kListChanged, kTextWriteListChanged},
      {WriteOutcome::kNoDevice, kTextWriteNoDevice},
      {WriteOutcome::kWritten, std::nullopt},
  };
  for (const auto& [outcome, shown] : outcomes) {
    polling.OnWriteDone(outcome);
    EXPECT_EQ(host.status, shown) << static_cast<int>(outcome);
  }
  PendingWrite write;
  write.row = 4;
  EXPECT_EQ(polling.PostWrite(write), 1);
  EXPECT_EQ(host.posts.back(), std::make_pair(CommandKind::kWrite, 4));
}

}  // namespace
}  // namespace quillmar
