// Running one worker command against the selected device or the network.
#include "core/worker_commands.h"

#include <chrono>
#include <mutex>

#include "eip/device_batch.h"

namespace quillmar {

namespace {

// A copy of the selected device's record, taken under the device list's lock, or none.
std::optional<DeviceIdentity> SelectedDevice(AccessLibrary& library, DeviceKey key) {
  std::lock_guard lock(library.devices().mutex());
  const DeviceIdentity* record = key != 0 ? library.devices().Find(key) : nullptr;
  if (record == nullptr) return std::nullopt;
  return *record;
}

}  // namespace

void RunCommand(const WorkerContext& context, CommandKind kind, const PendingWrite* write) {
  Request& request = *context.request;
  switch (kind) {
    case CommandKind::kRead: {
      if (const auto fields = context.read_fields ? context.read_fields() : std::nullopt) {
        request.TakeRequest(*fields);
      }
      if (auto device = SelectedDevice(*context.library, request.device())) {
        const bool keep = context.keep_connection && context.keep_connection();
        KeptConnection* kept = context.kept_connection;
        const bool across =
            keep && kept != nullptr && context.keep_across_cycles && context.keep_across_cycles();
        if (kept != nullptr && !across) kept->Close();
        if (across) kept->Use(*device);
        const DeviceBatch batch(*device, keep && !across);
        // Only this thread rebuilds the list, so the count stays valid during the loop.
        const std::uint32_t count = request.entry_count();
        const bool combine = context.combine_reads && context.combine_reads();
        const std::uint32_t step = combine ? kCombinedReadRun : 1;
        const auto started = std::chrono::steady_clock::now();
        auto next_progress = started + std::chrono::milliseconds(kProgressAfterMilliseconds);
        for (std::uint32_t index = 0; index < count; index += step) {
          if (context.stop_requested && context.stop_requested()) break;
          const auto now = std::chrono::steady_clock::now();
          if (now >= next_progress) {
            context.post(kMsgReadProgress, index, static_cast<std::intptr_t>(count));
            next_progress = now + std::chrono::milliseconds(kProgressEveryMilliseconds);
          }
          request.cycle_position = index;
          if (combine) {
            request.ReadEntries(index, step, *device);
          } else {
            request.ReadEntry(index, *device);
          }
        }
        request.cycle_position = count;
        if (across) kept->Touch();
      }
      context.post(kMsgReadDone, 0, 0);
      break;
    }
    case CommandKind::kWrite: {
      if (write == nullptr) break;
      WriteOutcome outcome = WriteOutcome::kNoDevice;
      if (auto device = SelectedDevice(*context.library, request.device())) {
        outcome = request.WriteEntry(*write, *device);
      }
      context.post(kMsgWriteDone, write->row, static_cast<std::intptr_t>(outcome));
      break;
    }
    case CommandKind::kCloseConnection:
      if (context.kept_connection != nullptr) context.kept_connection->Close();
      break;
    case CommandKind::kDiscover: {
      // The device list is rebuilt: whatever it held may be gone.
      if (context.kept_connection != nullptr) context.kept_connection->Close();
      const WideString address = context.broadcast_address ? context.broadcast_address() : WideString();
      context.library->DiscoverDevices(address.view(), context.discovery_port, kDiscoveryTimeoutSeconds);
      context.post(kMsgDiscoveryDone, 0, 0);
      break;
    }
  }
}

}  // namespace quillmar
