// The worker thread's queue of polling commands.
#include "viewer/polling_worker.h"

namespace quillmar {

namespace {

struct PollingCommand final : ui::QueueItem {
  PollingCommand(CommandKind kind, std::optional<PendingWrite> write) : kind(kind), write(std::move(write)) {}
  CommandKind kind;
  std::optional<PendingWrite> write;
  std::optional<HostAndPort> host;
};

}  // namespace

PollingWorker::PollingWorker(WorkerContext context) : context_(std::move(context)) {
  context_.stop_requested = [this] { return stopping_.load(); };
  context_.cross_cycle_batch = &kept_;
}

int PollingWorker::Start() {
  stopping_ = false;
  return queue_.StartQueue(&PollingWorker::HandleItem, this);
}

void PollingWorker::Stop() {
  if (!queue_.IsRunning()) return;
  stopping_ = true;
  queue_.StopQueue();
}

int PollingWorker::Post(CommandKind kind, std::optional<PendingWrite> write) {
  auto* command = new PollingCommand(kind, std::move(write));
  if (!queue_.Post(command)) {
    delete command;
    return 0;
  }
  return 1;
}

int PollingWorker::PostAddDevice(HostAndPort host) {
  auto* command = new PollingCommand(CommandKind::kAddDevice, std::nullopt);
  command->host = std::move(host);
  if (!queue_.Post(command)) {
    delete command;
    return 0;
  }
  return 1;
}

int PollingWorker::HandleItem(int phase, ui::QueueItem* item, void* user) {
  auto* self = static_cast<PollingWorker*>(user);
  // The kept session belongs to the worker thread's batches: it is closed there.
  if (phase == ui::kJobPhaseEnd) self->kept_.Close();
  if (phase != ui::kJobPhaseItem || item == nullptr) return 1;
  const auto* command = static_cast<PollingCommand*>(item);
  RunCommand(self->context_, command->kind, command->write ? &*command->write : nullptr,
             command->host ? &*command->host : nullptr);
  return 1;
}

}  // namespace quillmar
