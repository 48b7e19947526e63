// The refresh timer's rules and the status shown after reads and writes.
#include "core/polling_controller.h"

#include "resources/string_table.h"

namespace quillmar {

void PollingController::ArmIfPolling() {
  const std::uint32_t period = options_.refresh_milliseconds();
  if (polling_ && period != 0) host_.ArmRefreshTimer(period);
}

void PollingController::RequestRead() {
  host_.KillRefreshTimer();
  // A read that cannot be queued arms the timer again, so polling recovers by itself.
  if (!host_.PostCommand(CommandKind::kRead)) ArmIfPolling();
}

void PollingController::TogglePolling() {
  if (!polling_) {
    polling_ = true;
    host_.ShowPollingState(true);
    RequestRead();
  } else {
    host_.KillRefreshTimer();
    polling_ = false;
    host_.ShowPollingState(false);
  }
}

void PollingController::OnTimer() {
  // While the user edits a cell the table must not be rebuilt under the editor; the
  // timer keeps running and tries again after the period.
  if (host_.IsCellEditorOpen()) return;
  RequestRead();
}

void PollingController::OnReadDone() {
  const bool any_failed = host_.RefreshTable();
  host_.ShowStatus(any_failed ? std::optional<StatusMessage>(kTextCannotRead) : std::nullopt);
  ArmIfPolling();
}

void PollingController::OnWriteDone(WriteOutcome outcome) {
  switch (outcome) {
    case WriteOutcome::kWritten: host_.ShowStatus(std::nullopt); break;
    case WriteOutcome::kFailed: host_.ShowStatus(kTextCannotWrite); break;
    case WriteOutcome::kListChanged: host_.ShowStatus(kTextWriteListChanged); break;
    case WriteOutcome::kNoDevice: host_.ShowStatus(kTextWriteNoDevice); break;
  }
}

void PollingController::OnSearchFound(bool any_device) {
  if (!any_device || !pending_start_) return;
  pending_start_ = false;
  TogglePolling();
}

void PollingController::Stop() {
  host_.KillRefreshTimer();
  polling_ = false;
}

}  // namespace quillmar
