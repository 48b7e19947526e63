// What the window's status line says: the statistics, the last read or write message, a refused
// value that stays until the user acts, and the notices of searches, fields, progress and devices.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/request.h"
#include "core/status_message.h"
#include "resources/resource_text_source.h"
#include "text/wide_string.h"

namespace quillmar {

// A count with its digits in groups of three ("10 000"), as progress shows it.
WideString GroupedNumber(std::uint32_t number);

class StatusLine {
 public:
  // The line's text and whether it shows the error icon.
  struct Shown {
    WideString text;
    bool error = false;
  };

  explicit StatusLine(ResourceTextSource& texts) : texts_(texts) {}

  // The message of the last read or write, or none.
  void set_message(std::optional<StatusMessage> message) { message_ = message; }
  // A typed value that was not written, shown until the user acts.
  void Refuse(const StatusMessage& why) { refusal_ = why; }
  bool has_refusal() const { return refusal_.has_value(); }
  // What a command of the user's came to (an import, a key that does nothing now), shown
  // until the user acts; `error` when it failed.
  void set_result(WideString text, bool error) {
    result_ = std::move(text);
    result_error_ = error;
  }
  // The user acted (a command, an edit, a new request): a refusal and a result have been
  // seen and go. True when one of them was shown.
  bool UserActed();
  // The row of the last write, whose reason a "Can't write" message names.
  void set_write_row(std::uint32_t row) { write_row_ = row; }

  // Why the last search found nothing or not everything; empty: nothing to say.
  void set_search_notice(WideString notice) { search_notice_ = std::move(notice); }
  const WideString& search_notice() const { return search_notice_; }
  // A request field that does not read whole.
  void set_field_notice(WideString notice) { field_notice_ = std::move(notice); }
  // How far a long read cycle or a range search has come.
  void set_progress_notice(WideString notice) { progress_notice_ = std::move(notice); }
  const WideString& device_notice() const { return device_notice_; }
  // What adding or forgetting a device did; `error` when it failed.
  void set_device_notice(WideString notice, bool error) {
    device_notice_ = std::move(notice);
    device_notice_error_ = error;
  }

  // The device a cycle has waited for since its last answer, `seconds` long; an empty
  // device: the cycle is not waiting.
  void set_waiting(WideString device, std::uint32_t seconds) {
    waiting_device_ = std::move(device);
    waiting_seconds_ = seconds;
  }
  // The last read was asked with no device selected (or one gone from the list).
  void set_no_device(bool no_device) { no_device_ = no_device; }
  // Polling holds its next read while a cell editor is open.
  void set_polling_paused(bool paused) { polling_paused_ = paused; }
  bool polling_paused() const { return polling_paused_; }

  // The line as it stands: the request's statistics, then every part in a fixed order.
  // `read_failure` names the first failed row of the last cycle (asked for only when a
  // "Can't read" message is shown).
  Shown Render(Request& request, const std::function<WideString()>& read_failure);

 private:
  // Why the last write failed, from its row; empty when the row is gone or took it.
  WideString FailedWriteReason(Request& request);

  ResourceTextSource& texts_;
  std::optional<StatusMessage> message_;  // of the last read or write
  std::optional<StatusMessage> refusal_;  // a typed value not written, until the user acts
  WideString result_;
  bool result_error_ = false;
  std::uint32_t write_row_ = 0;
  WideString waiting_device_;
  std::uint32_t waiting_seconds_ = 0;
  bool no_device_ = false;
  bool polling_paused_ = false;
  WideString search_notice_;
  WideString field_notice_;
  WideString progress_notice_;
  WideString device_notice_;
  bool device_notice_error_ = false;
};

}  // namespace quillmar
