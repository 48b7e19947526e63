// The viewer's state without its widgets: the settings, the options, the request and its
// aliases, the access library with its trace, the value log, the EDS files, polling, the device
// search, the request fields handed to the worker and the status line. It builds the worker's
// context and does the settings halves of start and shutdown.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/alias_store.h"
#include "core/answer_overdue_watch.h"
#include "core/device_search_state.h"
#include "core/eds_library_loader.h"
#include "core/main_settings.h"
#include "core/polling_controller.h"
#include "core/request.h"
#include "core/request_fields_snapshot.h"
#include "core/status_line.h"
#include "core/traced_packet.h"
#include "core/value_export.h"
#include "core/viewer_options.h"
#include "core/worker_commands.h"
#include "eip/access_library.h"
#include "net/interface_list.h"
#include "resources/resource_text_source.h"
#include "storage/settings_store.h"
#include "update/update_checker.h"

namespace quillmar {

// The request fields a run starts with instead of the stored ones (the demo uses them).
struct RequestPreset {
  bool epath_form = true;
  RequestTexts texts;
};

// How a run is set up: where it searches and reads, what it keeps and what it leaves alone.
struct ViewerSessionSetup {
  // Language of all texts (from the command line); none: the user's language.
  std::optional<unsigned> language;
  // Discovery goes here for this run only; the stored broadcast address is kept as it was.
  std::optional<WideString> broadcast_override;
  std::int32_t discovery_port = cip::kEtherNetIpPort;
  std::optional<RequestPreset> request_preset;
  // EPath byte order for this run only; the stored choice is kept as it was.
  std::optional<EPathByteOrder> epath_byte_order;
  // Start polling as soon as the first search finds a device, whatever the settings say.
  bool start_polling = false;
  // False: the settings and the alias file are read but never written (a demo run leaves
  // every file of the user as it was).
  bool store_settings = true;
  // Where libEtherNetIP.so and the vendor list are; empty: the executable's folder.
  WideString library_folder;
  // The alias file; empty: Quillmar.xml beside the executable.
  WideString alias_file;
  std::function<LocalTime()> clock = LocalTime::Now;
  InterfaceSource interfaces = QuerySystemInterfaces;
  // The update check's own parts (tests give a key, folders and authorities of their own);
  // where it asks and what it keeps come from the settings.
  UpdateCheckSettings update_check;
};

class ViewerSession {
 public:
  // A stored column layout keeps this many bytes per column.
  static constexpr std::size_t kStoredColumnBytes = 8;

  // `polling_host` carries out what polling decides (the window).
  ViewerSession(const ViewerSessionSetup& setup, PollingController::Host& polling_host);
  ViewerSession(const ViewerSession&) = delete;
  ViewerSession& operator=(const ViewerSession&) = delete;

  // --- start ---
  // Reads the settings (a stored column layout as it is: the window widens an older one), the
  // options with the run's own choices and the added hosts. The EDS folder is read apart, in
  // the background (eds_library().LoadInBackground), so that the window appears at once.
  void LoadSettings();
  // Aliases, then the access library with its vendor list, then its trace into the ring.
  void StartLibrary();
  // What the worker needs; `post` hands its completion messages to the window.
  WorkerContext MakeWorkerContext(std::function<void(unsigned, std::uintptr_t, std::intptr_t)> post);
  // Whether the update check runs: the options ask for it and the run stores its settings.
  bool WantsUpdateCheck() const;
  void StartUpdateCheck(UpdateOwner& owner);

  // --- shutdown ---
  // Ends a read in flight where the library can; false when the read must run to its time-out.
  bool AbandonCallsInFlight() { return library_.AbandonCallsInFlight(); }
  // After the worker stopped: the library goes, the aliases are saved, the entries freed.
  void StopLibrary();
  // Writes the options and the added hosts into the settings and stores them (unless the
  // run stores nothing); the window has put its own parts into settings() first.
  void SaveSettings();
  // An open update question answers No; a download still running is cut short.
  void StopUpdateCheck() { update_checker_.Stop(); }

  // Polling runs or not, for the worker; gives the previous state.
  bool SetPolling(bool polling) { return polling_now_.exchange(polling); }

  const ViewerSessionSetup& setup() const { return setup_; }
  ResourceTextSource& texts() { return texts_; }
  MainSettings& settings() { return settings_; }
  ViewerOptions& options() { return options_; }
  const ViewerOptions& options() const { return options_; }
  Request& request() { return request_; }
  AliasStore& aliases() { return aliases_; }
  PacketTraceRing& trace_ring() { return trace_ring_; }
  AccessLibrary& library() { return library_; }
  ValueLog& log() { return log_; }
  const ValueLog& log() const { return log_; }
  EdsLibraryLoader& eds_library() { return eds_library_; }
  PollingController& polling() { return polling_; }
  const PollingController& polling() const { return polling_; }
  DeviceSearchState& search() { return search_; }
  const DeviceSearchState& search() const { return search_; }
  RequestFieldsSnapshot& fields() { return fields_; }
  StatusLine& status() { return status_; }
  AnswerOverdueWatch& overdue() { return overdue_; }

 private:
  WideString AliasFile() const;

  const ViewerSessionSetup& setup_;
  ResourceTextSource texts_;
  SettingsStore settings_store_;
  MainSettings settings_;
  ViewerOptions options_;
  Request request_;
  AliasStore aliases_;
  // Before the library, which hands packets to it until it is unloaded.
  PacketTraceRing trace_ring_;
  AccessLibrary library_;
  ValueLog log_;
  EdsLibraryLoader eds_library_{EdsLibrary::DefaultFolder()};
  PollingController polling_;
  DeviceSearchState search_;
  RequestFieldsSnapshot fields_;
  StatusLine status_{texts_};
  AnswerOverdueWatch overdue_;
  // Polling runs: the worker keeps its session across cycles then.
  std::atomic<bool> polling_now_{false};
  UpdateChecker update_checker_;
};

}  // namespace quillmar
