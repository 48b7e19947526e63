// Worker commands and the refresh timer's rules.
#include "core/polling_engine.h"

#include <mutex>

#include "resources/string_table.h"

namespace quillmar {

namespace {

struct PollingCommand final : ui::QueueItem {
  PollingCommand(CommandKind kind, std::int32_t row) : kind(kind), row(row) {}
  CommandKind kind;
  std::int32_t row;
};

// A copy of the selected device's record, taken under the device list's lock, or none.
std::optional<DeviceIdentity> SelectedDevice(AccessLibrary& library, DeviceKey key) {
  std::lock_guard lock(library.devices().mutex());
  const DeviceIdentity* record = key != 0 ? library.devices().Find(key) : nullptr;
  if (record == nullptr) return std::nullopt;
  return *record;
}

}  // namespace

void RunCommand(const WorkerContext& context, CommandKind kind, std::int32_t row) {
  Request& request = *context.request;
  switch (kind) {
    case CommandKind::kRead: {
      if (const auto fields = context.read_fields ? context.read_fields() : std::nullopt) {
        request.TakeRequest(*fields);
      }
      if (auto device = SelectedDevice(*context.library, request.device())) {
        // Only this thread rebuilds the list, so the count stays valid during the loop.
        const std::uint32_t count = request.entry_count();
        for (std::uint32_t index = 0; index < count; ++index) request.ReadEntry(index, *device);
      }
      context.post(kMsgReadDone, 0);
      break;
    }
    case CommandKind::kWrite: {
      if (row >= 0) {
        if (auto device = SelectedDevice(*context.library, request.device())) {
          request.WriteEntry(static_cast<std::uint32_t>(row), *device);
        }
      }
      context.post(kMsgWriteDone, static_cast<std::uintptr_t>(row));
      break;
    }
    case CommandKind::kDiscover: {
      const WideString address = context.broadcast_address ? context.broadcast_address() : WideString();
      context.library->DiscoverDevices(address.view(), context.discovery_port, kDiscoveryTimeoutSeconds);
      context.post(kMsgDiscoveryDone, 0);
      break;
    }
  }
}

int PollingWorker::Start() { return queue_.StartQueue(&PollingWorker::HandleItem, this); }

void PollingWorker::Stop() {
  if (queue_.IsRunning()) queue_.StopQueue();
}

int PollingWorker::Post(CommandKind kind, std::int32_t row) {
  auto* command = new PollingCommand(kind, row);
  if (!queue_.Post(command)) {
    delete command;
    return 0;
  }
  return 1;
}

int PollingWorker::HandleItem(int phase, ui::QueueItem* item, void* user) {
  if (phase != ui::kJobPhaseItem || item == nullptr) return 1;
  auto* self = static_cast<PollingWorker*>(user);
  const auto* command = static_cast<PollingCommand*>(item);
  RunCommand(self->context_, command->kind, command->row);
  return 1;
}

void PollingController::ArmIfPolling() {
  if (polling_ && period_ != 0) host_.ArmRefreshTimer(period_);
}

void PollingController::RequestRead() {
  host_.KillRefreshTimer();
  // A read that cannot be queued arms the timer again, so polling recovers by itself.
  if (!host_.PostCommand(CommandKind::kRead, 0)) ArmIfPolling();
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
  host_.ShowStatus(any_failed ? std::optional<unsigned>(kTextCannotRead) : std::nullopt);
  ArmIfPolling();
}

void PollingController::OnWriteDone(std::optional<bool> write_failed) {
  if (!write_failed) return;
  host_.ShowStatus(*write_failed ? std::optional<unsigned>(kTextCannotWrite) : std::nullopt);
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
