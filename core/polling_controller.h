// When the window reads: a one-shot refresh timer that is armed again only after the
// previous answer has been shown, and what the window shows after reads and writes.
#pragma once

#include <cstdint>
#include <optional>

#include "core/viewer_options.h"
#include "core/worker_commands.h"
#include "core/write_sink.h"

namespace quillmar {

// The window's side of polling: decisions only, the window carries them out.
class PollingController : public WriteSink {
 public:
  class Host {
   public:
    virtual ~Host() = default;
    // `write` carries the write of a write command.
    virtual int PostCommand(CommandKind kind, const PendingWrite* write = nullptr) = 0;
    virtual void ArmRefreshTimer(std::uint32_t milliseconds) = 0;
    virtual void KillRefreshTimer() = 0;
    virtual void ShowPollingState(bool polling) = 0;
    virtual bool IsCellEditorOpen() = 0;
    // Rebuilds the value table; true when any row failed.
    virtual bool RefreshTable() = 0;
    // The message, or none.
    virtual void ShowStatus(std::optional<StatusMessage> message) = 0;
    // Why a typed value was not written; a window keeps it in view longer than a message
    // of a read, which the next refresh replaces.
    virtual void ShowRefusal(const StatusMessage& why) { ShowStatus(why); }
  };

  // The refresh period is the options' own: a period chosen in the dialog holds from the next
  // time the timer is armed.
  PollingController(Host& host, const ViewerOptions& options) : host_(host), options_(options) {}

  bool polling() const { return polling_; }
  std::uint32_t period() const { return options_.refresh_milliseconds(); }
  bool pending_start() const { return pending_start_; }
  void set_pending_start(bool pending) { pending_start_ = pending; }

  void RequestRead();
  void TogglePolling();
  void OnTimer();
  void OnReadDone();
  // Says in the status line what became of the write.
  void OnWriteDone(WriteOutcome outcome);
  // Starts polling after the first search that finds a device, when that was asked for.
  void OnSearchFound(bool any_device);
  // Shutdown: timer off, polling off.
  void Stop();

  int PostWrite(PendingWrite write) override { return host_.PostCommand(CommandKind::kWrite, &write); }
  void RefuseWrite(const StatusMessage& why) override { host_.ShowRefusal(why); }

 private:
  void ArmIfPolling();

  Host& host_;
  const ViewerOptions& options_;
  bool polling_ = false;
  bool pending_start_ = false;
};

}  // namespace quillmar
