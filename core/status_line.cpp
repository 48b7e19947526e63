// Composing the status line from its parts.
#include "core/status_line.h"

#include <mutex>
#include <string>

#include "core/outcome_text.h"
#include "resources/string_table.h"

namespace quillmar {

WideString GroupedNumber(std::uint32_t number) {
  const std::u16string digits = WideString::FromUtf8Text(std::to_string(number)).str();
  std::u16string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(u' ');
    grouped.push_back(digits[i]);
  }
  return WideString(grouped);
}

bool StatusLine::UserActed() {
  const bool shown = refusal_.has_value() || !result_.IsEmpty();
  refusal_.reset();
  result_ = WideString();
  result_error_ = false;
  return shown;
}

WideString StatusLine::FailedWriteReason(Request& request) {
  WideString text;
  std::lock_guard lock(request.lock());
  if (write_row_ >= request.entry_count()) return text;
  const AddressEntry& entry = request.entry(write_row_);
  if (entry.read_status == 1) return text;
  text = OutcomeText(entry.outcome, texts_);
  return text;
}

StatusLine::Shown StatusLine::Render(Request& request, const std::function<WideString()>& read_failure) {
  WideString message_text;
  const auto add = [&message_text](std::u16string_view part) {
    message_text.Append(u" - ");
    message_text.Append(part);
  };
  if (refusal_) add(texts_.FormatText(refusal_->text_id, refusal_->first, refusal_->second));
  if (!result_.IsEmpty()) add(result_.view());
  if (message_ && message_ != refusal_) {
    add(texts_.FormatText(message_->text_id, message_->first, message_->second));
    // The first question after a failure is why: the first failed row of the cycle says it.
    WideString reason;
    if (message_->text_id == kTextCannotRead && read_failure) reason = read_failure();
    if (message_->text_id == kTextCannotWrite) reason = FailedWriteReason(request);
    if (!reason.IsEmpty()) add(reason.view());
  }
  bool error = refusal_ || message_ || (!result_.IsEmpty() && result_error_);
  if (no_device_) {
    add(texts_.LoadResourceText(kTextReadNoDevice));
    error = true;
  }
  // A silent device is the first thing to know about while its answer is awaited.
  if (!waiting_device_.IsEmpty()) {
    add(texts_.FormatText(kTextWaitingForDevice, waiting_device_, waiting_seconds_));
    error = true;
  }
  for (const WideString* notice : {&search_notice_, &field_notice_}) {
    if (notice->IsEmpty()) continue;
    add(notice->view());
    error = true;
  }
  if (!device_notice_.IsEmpty()) {
    add(device_notice_.view());
    error = error || device_notice_error_;
  }
  if (!progress_notice_.IsEmpty()) add(progress_notice_.view());
  if (polling_paused_) add(texts_.LoadResourceText(kTextPollingPaused));
  bool cut = false;
  {
    std::lock_guard lock(request.lock());
    cut = request.truncated();
  }
  // The user asked for more than one request reads; say so, or the missing rows look like a fault.
  if (cut) add(texts_.FormatText(kTextRequestCut, Request::kMaxEntries));
  Shown shown;
  shown.error = error;
  shown.text = texts_.FormatText(kTextStatistics, request.reads_succeeded.load(), request.reads_failed.load(),
                                 request.writes_succeeded.load(), request.writes_failed.load(), message_text);
  return shown;
}

}  // namespace quillmar
