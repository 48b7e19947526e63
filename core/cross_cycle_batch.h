// The batch (one shared session) a polling worker keeps open from one read cycle to the next.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "eip/device_batch.h"
#include "eip/device_identity.h"

namespace quillmar {

// Polling one tag at a short period would otherwise pay a connect, a registration and a
// goodbye for every value. While it lives, the worker thread's operations on the device share
// one session (see DeviceBatch): a session the device dropped meanwhile is replaced by the
// library before anything is sent on it, so no request is lost and none sent twice. It is
// closed by Close (polling stopped, a new search, the worker ending), by Use for another
// device, and by Use after kIdleTime without use: a device keeps an idle session only so long,
// and polling at a longer period keeps none (see KeepsAcross). Worker thread only.
class CrossCycleBatch {
 public:
  static constexpr std::chrono::milliseconds kIdleTime{5000};

  // Whether a session may stay open from one cycle to the next while polling at this period.
  static bool KeepsAcross(std::uint32_t period_milliseconds) {
    return std::chrono::milliseconds(period_milliseconds) < kIdleTime;
  }

  CrossCycleBatch() = default;
  ~CrossCycleBatch() { Close(); }
  CrossCycleBatch(const CrossCycleBatch&) = delete;
  CrossCycleBatch& operator=(const CrossCycleBatch&) = delete;

  // Opens the batch for the device unless one is open for it that was used within the idle
  // time; true when one is open now (false when the library offers no batches).
  bool Use(const DeviceIdentity& device,
           std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
  // Marks the end of a use: the idle time counts from here.
  void Touch(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
    last_use_ = now;
  }
  void Close();
  bool IsOpen() const { return batch_ != nullptr; }

 private:
  std::unique_ptr<DeviceBatch> batch_;
  WideString address_;
  std::uint32_t port_ = 0;
  AccessLibrary* owner_ = nullptr;
  std::chrono::steady_clock::time_point last_use_;
};

}  // namespace quillmar
