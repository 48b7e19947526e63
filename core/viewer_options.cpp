// Reading the viewer's options from the settings, the run's own choices and the options dialog.
#include "core/viewer_options.h"

namespace quillmar {

void ViewerOptions::Load(const MainSettings& settings, const ViewerRunChoices& run) {
  ViewerOptionValues values;
  values.flags = settings.flags;
  if (run.epath_form)
    values.flags = *run.epath_form ? (values.flags | kFlagEPathForm) : (values.flags & ~kFlagEPathForm);
  values.broadcast_address = run.broadcast_address.value_or(settings.broadcast_address);
  values.search_range = settings.search_range;
  values.refresh_milliseconds = settings.refresh_milliseconds;
  const EPathByteOrder stored_order =
      settings.epath_cip_order ? EPathByteOrder::kCip : EPathByteOrder::kMostSignificantFirst;
  values.epath_byte_order = run.epath_byte_order.value_or(stored_order);
  values.keep_connection = settings.keep_connection != 0;
  values.combine_reads = settings.combine_reads != 0;
  values.messaging = static_cast<MessagingChoice>(settings.messaging);
  std::lock_guard lock(lock_);
  values_ = std::move(values);
  broadcast_for_run_ = run.broadcast_address.has_value();
  byte_order_for_run_ = run.epath_byte_order.has_value();
}

void ViewerOptions::Store(MainSettings& settings) const {
  std::lock_guard lock(lock_);
  settings.flags = values_.flags;
  settings.keep_connection = values_.keep_connection ? 1 : 0;
  settings.combine_reads = values_.combine_reads ? 1 : 0;
  settings.messaging = static_cast<std::uint32_t>(values_.messaging);
  settings.refresh_milliseconds = values_.refresh_milliseconds;
  if (!byte_order_for_run_)
    settings.epath_cip_order = values_.epath_byte_order == EPathByteOrder::kCip ? 1 : 0;
  if (!broadcast_for_run_) settings.broadcast_address = values_.broadcast_address;
  settings.search_range = values_.search_range;
}

ViewerOptionValues ViewerOptions::Snapshot() const {
  std::lock_guard lock(lock_);
  return values_;
}

std::uint32_t ViewerOptions::refresh_milliseconds() const {
  std::lock_guard lock(lock_);
  return values_.refresh_milliseconds;
}

EPathByteOrder ViewerOptions::epath_byte_order() const {
  std::lock_guard lock(lock_);
  return values_.epath_byte_order;
}

void ViewerOptions::Choose(const ViewerOptionValues& values) {
  std::lock_guard lock(lock_);
  values_ = values;
  broadcast_for_run_ = false;
  byte_order_for_run_ = false;
}

void ViewerOptions::SetEPathForm(bool epath_form) {
  std::lock_guard lock(lock_);
  values_.flags = epath_form ? (values_.flags | kFlagEPathForm) : (values_.flags & ~kFlagEPathForm);
}

}  // namespace quillmar
