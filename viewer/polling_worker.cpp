// The worker thread's queue of polling commands.
#include "viewer/polling_worker.h"

namespace quillmar {

namespace {

struct PollingCommand final : ui::QueueItem {
  PollingCommand(CommandKind kind, std::int32_t row) : kind(kind), row(row) {}
  CommandKind kind;
  std::int32_t row;
};

}  // namespace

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

}  // namespace quillmar
