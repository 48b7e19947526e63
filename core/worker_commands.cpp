// Running one worker command against the selected device or the network.
#include "core/worker_commands.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "eip/device_batch.h"
#include "text/text_encoding.h"

namespace quillmar {

namespace {

// A copy of the selected device's record, taken under the device list's lock, or none.
std::optional<DeviceIdentity> SelectedDevice(AccessLibrary& library, DeviceKey key) {
  // The pointer from Find is used only while the lock is held; the caller gets a copy that later
  // changes to the list cannot touch. Key 0 stands for no device.
  std::lock_guard lock(library.devices().mutex());
  const DeviceIdentity* record = key != 0 ? library.devices().Find(key) : nullptr;
  if (record == nullptr) return std::nullopt;
  return *record;
}

// Asks every added host at once, each on a thread of its own, so that silent hosts cost one
// time-out together, not one each. Joined by the destructor.
class AddedHostAsks {
 public:
  // `answers_` gets its full size before the first thread starts and is not resized later, so each
  // thread writes to a slot of its own that stays in place, without a lock. The host is captured
  // by value because `hosts` ends with the constructor while the threads run on.
  AddedHostAsks(AccessLibrary& library, std::vector<HostAndPort> hosts) : answers_(hosts.size()) {
    threads_.reserve(hosts.size());
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      threads_.emplace_back([&library, host = hosts[i], &answer = answers_[i]] {
        library.AskHost(DecodeUtf8(host.host), host.port, kDiscoveryTimeoutSeconds, answer);
      });
    }
  }
  ~AddedHostAsks() { Join(); }
  // The records of every host that answered, in the order of the hosts.
  std::vector<std::unique_ptr<DeviceIdentity>> Records() {
    // The threads write into `answers_` until they end, so nothing may be moved out before the
    // join.
    Join();
    std::vector<std::unique_ptr<DeviceIdentity>> records;
    for (auto& answer : answers_) {
      for (auto& record : answer) records.push_back(std::move(record));
    }
    return records;
  }

 private:
  // May run twice, from Records and again from the destructor: a joined thread is no longer
  // joinable and is passed over. A thread still joinable when destroyed would terminate the
  // program.
  void Join() {
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }
  std::vector<std::vector<std::unique_ptr<DeviceIdentity>>> answers_;
  std::vector<std::thread> threads_;
};

void Discover(const WorkerContext& context, const ViewerOptionValues& options) {
  AccessLibrary& library = *context.library;
  AddedHostAsks added(library, context.added_devices ? context.added_devices() : std::vector<HostAndPort>());
  const RangeReading range = ParseAddressRange(EncodeUtf8(options.search_range.view()));
  if (range.range) {
    const auto stop = [&context] {
      return (context.stop_requested && context.stop_requested()) ||
             (context.search_stop_requested && context.search_stop_requested());
    };
    auto next_progress = std::chrono::steady_clock::now();
    const auto progress = [&](std::uint32_t asked, std::uint32_t total) {
      if (stop()) return false;
      const auto now = std::chrono::steady_clock::now();
      if (now >= next_progress) {
        context.post(kMsgSearchProgress, asked, static_cast<std::intptr_t>(total));
        next_progress = now + std::chrono::milliseconds(kProgressEveryMilliseconds);
      }
      return true;
    };
    const WideString first(DecodeUtf8(FormatIpv4(range.range->first)));
    const WideString last(DecodeUtf8(FormatIpv4(range.range->last)));
    // A failed search leaves the list as it was, as a failed broadcast search does.
    library.DiscoverRange(first.view(), last.view(), context.discovery_port, kDiscoveryTimeoutSeconds,
                          progress);
  } else {
    library.DiscoverDevices(options.broadcast_address.view(), context.discovery_port,
                            kDiscoveryTimeoutSeconds);
  }
  library.AddDevices(added.Records());
}

// `key` is written only on kAdded, so the caller sets it to 0 beforehand. It is also 0 when the
// host answered but AddDevices returned no key.
AddDeviceOutcome AddDevice(const WorkerContext& context, const HostAndPort& host, DeviceKey& key) {
  std::vector<std::unique_ptr<DeviceIdentity>> found;
  switch (context.library->AskHost(DecodeUtf8(host.host), host.port, kDiscoveryTimeoutSeconds, found)) {
    case AccessLibrary::HostAnswer::kAnswered:
      break;
    case AccessLibrary::HostAnswer::kSilent:
      return AddDeviceOutcome::kSilent;
    case AccessLibrary::HostAnswer::kUnknownHost:
      return AddDeviceOutcome::kUnknownHost;
    case AccessLibrary::HostAnswer::kNotOffered:
      return AddDeviceOutcome::kNotOffered;
  }
  const std::vector<std::uint64_t> keys = context.library->AddDevices(std::move(found));
  key = keys.empty() ? 0 : keys.front();
  return AddDeviceOutcome::kAdded;
}

}  // namespace

void RunCommand(const WorkerContext& context, CommandKind kind, const PendingWrite* write,
                const HostAndPort* host) {
  Request& request = *context.request;
  const ViewerOptionValues options = context.options ? context.options() : ViewerOptionValues{};
  switch (kind) {
    case CommandKind::kRead: {
      if (const auto fields = context.read_fields ? context.read_fields() : std::nullopt) {
        request.TakeRequest(*fields);
      }
      if (auto device = SelectedDevice(*context.library, request.device())) {
        const bool keep = options.keep_connection;
        CrossCycleBatch* kept = context.cross_cycle_batch;
        const bool across = keep && kept != nullptr && context.polling && context.polling() &&
                            CrossCycleBatch::KeepsAcross(options.refresh_milliseconds);
        if (kept != nullptr && !across) kept->Close();
        if (across) kept->Use(*device);
        const DeviceBatch batch(*device, keep && !across);
        const bool combine = options.combine_reads;
        const std::uint32_t step = combine ? kCombinedReadRun : 1;
        const auto started = std::chrono::steady_clock::now();
        auto next_progress = started + std::chrono::milliseconds(kProgressAfterMilliseconds);
        const auto read_list = [&] {
          // Only this thread rebuilds the list, so the count stays valid during the loop.
          const std::uint32_t count = request.entry_count();
          for (std::uint32_t index = 0; index < count; index += step) {
            if (context.stop_requested && context.stop_requested()) return false;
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
          return true;
        };
        // A structure that answered for the first time grows into its members, which the same
        // cycle reads then.
        if (read_list() && request.ExpandStructures(*device)) read_list();
        request.cycle_position = request.entry_count();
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
      if (context.cross_cycle_batch != nullptr) context.cross_cycle_batch->Close();
      // Polling stopped: the class 3 connections go too (Forward Close), after the last cycle.
      if (context.library != nullptr) context.library->CloseConnections(nullptr);
      break;
    case CommandKind::kDiscover: {
      // The device list is rebuilt: whatever it held may be gone.
      if (context.cross_cycle_batch != nullptr) context.cross_cycle_batch->Close();
      Discover(context, options);
      context.post(kMsgDiscoveryDone, 0, 0);
      break;
    }
    case CommandKind::kAddDevice: {
      if (host == nullptr) break;
      DeviceKey key = 0;
      const AddDeviceOutcome outcome = AddDevice(context, *host, key);
      context.post(kMsgAddDeviceDone, static_cast<std::uintptr_t>(key), static_cast<std::intptr_t>(outcome));
      break;
    }
  }
}

}  // namespace quillmar
