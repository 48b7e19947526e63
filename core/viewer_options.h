// The viewer's options, each held once: read from the settings at start, changed by the options
// dialog, given to the worker as one snapshot and written back to the settings at shutdown.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "core/epath_byte_order.h"
#include "core/main_settings.h"
#include "eip/access_library.h"
#include "text/wide_string.h"

namespace quillmar {

// Every option the window and the worker go by. The dialog edits a copy of these values.
struct ViewerOptionValues {
  std::uint32_t flags = 0;  // kFlagEPathForm, kFlagCheckUpdates, kFlagStartPolling and the run's own bits
  WideString broadcast_address;
  WideString search_range;  // "A-B" or CIDR asked address by address; empty: the broadcast
  std::uint32_t refresh_milliseconds = 1000;
  EPathByteOrder epath_byte_order = EPathByteOrder::kMostSignificantFirst;
  bool keep_connection = false;  // one connection per read cycle instead of one per request
  bool combine_reads = true;     // several reads in one message where the device takes it
  // How a device without a choice of its own is reached (the library's messaging choices).
  MessagingChoice messaging = MessagingChoice::kAutomatic;

  bool epath_form() const { return (flags & kFlagEPathForm) != 0; }
};

// What a run chooses for itself instead of the stored values; kept out of the settings unless
// the user picks a value of their own in the dialog.
struct ViewerRunChoices {
  std::optional<WideString> broadcast_address;
  std::optional<EPathByteOrder> epath_byte_order;
  std::optional<bool> epath_form;
};

// The one home of the options. The window thread changes them; any thread takes a snapshot.
class ViewerOptions {
 public:
  // The stored values, with the run's own choices over them.
  void Load(const MainSettings& settings, const ViewerRunChoices& run);
  // Writes the values into `settings`, leaving a value the run chose for itself as it was stored.
  void Store(MainSettings& settings) const;

  // All values at one moment, under one lock (the worker takes one at the start of a command).
  ViewerOptionValues Snapshot() const;
  std::uint32_t refresh_milliseconds() const;
  EPathByteOrder epath_byte_order() const;
  // The user's choice in the options dialog: it is kept even where the run chose otherwise.
  void Choose(const ViewerOptionValues& values);
  // The request form's radio buttons.
  void SetEPathForm(bool epath_form);

 private:
  mutable std::mutex lock_;
  ViewerOptionValues values_;
  bool broadcast_for_run_ = false;   // the address is this run's own: never stored
  bool byte_order_for_run_ = false;  // likewise the byte order
};

}  // namespace quillmar
