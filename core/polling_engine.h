// All device traffic of the viewer runs on one worker thread, one command after the other;
// the window posts commands and polls with a one-shot refresh timer that is armed again only
// after the previous answer has been shown.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/device_operations.h"
#include "core/request.h"
#include "eip/access_library.h"
#include "ui/job_queue.h"

namespace quillmar {

enum class CommandKind : std::int32_t { kRead = 0, kWrite = 1, kDiscover = 2 };

// Completion messages posted to the main window.
constexpr unsigned kMsgDiscoveryDone = 0x8001;
constexpr unsigned kMsgReadDone = 0x8002;
constexpr unsigned kMsgWriteDone = 0x8003;  // wParam: the entry index

constexpr std::int32_t kEtherNetIpPort = 44818;
constexpr std::uint32_t kDiscoveryTimeoutSeconds = 2;

// What the worker needs from the rest of the program. The functions are called on the
// worker thread; reading the fields goes through the window's thread.
struct WorkerContext {
  AccessLibrary* library = nullptr;
  Request* request = nullptr;
  std::function<std::optional<RequestFields>()> read_fields;
  std::function<WideString()> broadcast_address;
  std::function<void(unsigned message, std::uintptr_t wparam)> post;
  std::int32_t discovery_port = kEtherNetIpPort;
};

// Runs one command (worker thread). A read or write copies the device's record while the
// device list is locked and talks to the device without the lock, so the window, which
// locks the list to show device information, never waits for a slow device.
void RunCommand(const WorkerContext& context, CommandKind kind, std::int32_t row);

// The worker thread with its command queue.
class PollingWorker {
 public:
  explicit PollingWorker(WorkerContext context) : context_(std::move(context)) {}
  ~PollingWorker() { Stop(); }
  PollingWorker(const PollingWorker&) = delete;
  PollingWorker& operator=(const PollingWorker&) = delete;

  int Start();
  // Lets the running command finish and drops the rest; the calling thread keeps
  // dispatching its events while it waits.
  void Stop();
  bool IsRunning() const { return queue_.IsRunning(); }
  // 1 when the command was queued; 0 when the worker is not running.
  int Post(CommandKind kind, std::int32_t row = 0);

 private:
  static int HandleItem(int phase, ui::QueueItem* item, void* user);

  WorkerContext context_;
  ui::JobQueue queue_;
};

// The window's side of polling: decisions only, the window carries them out.
class PollingController : public WriteSink {
 public:
  class Host {
   public:
    virtual ~Host() = default;
    virtual int PostCommand(CommandKind kind, std::int32_t row) = 0;
    virtual void ArmRefreshTimer(std::uint32_t milliseconds) = 0;
    virtual void KillRefreshTimer() = 0;
    virtual void ShowPollingState(bool polling) = 0;
    virtual bool IsCellEditorOpen() = 0;
    // Rebuilds the value table; true when any row failed.
    virtual bool RefreshTable() = 0;
    // Text id of the message, or none.
    virtual void ShowStatus(std::optional<unsigned> message) = 0;
  };

  explicit PollingController(Host& host) : host_(host) {}

  bool polling() const { return polling_; }
  std::uint32_t period() const { return period_; }
  void set_period(std::uint32_t milliseconds) { period_ = milliseconds; }
  bool pending_start() const { return pending_start_; }
  void set_pending_start(bool pending) { pending_start_ = pending; }

  void RequestRead();
  void TogglePolling();
  void OnTimer();
  void OnReadDone();
  // `write_failed` is the entry's status when it still exists, nothing when it does not.
  void OnWriteDone(std::optional<bool> write_failed);
  // Starts polling after the first search that finds a device, when that was asked for.
  void OnSearchFound(bool any_device);
  // Shutdown: timer off, polling off.
  void Stop();

  int PostWrite(std::uint32_t row) override { return host_.PostCommand(CommandKind::kWrite, static_cast<std::int32_t>(row)); }

 private:
  void ArmIfPolling();

  Host& host_;
  bool polling_ = false;
  bool pending_start_ = false;
  std::uint32_t period_ = 1000;
};

}  // namespace quillmar
