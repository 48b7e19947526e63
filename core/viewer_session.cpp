// The settings halves of the viewer's start and shutdown, and the worker's context.
#include "core/viewer_session.h"

#include "core/originator_setting.h"

#include "core/program_update_check.h"
#include "core/value_column.h"
#include "eip/library_location.h"
#include "storage/file_system.h"

namespace quillmar {

ViewerSession::ViewerSession(const ViewerSessionSetup& setup, PollingController::Host& polling_host)
    : setup_(setup), polling_(polling_host, options_) {}

void ViewerSession::LoadSettings() {
  if (setup_.language) texts_.SetLanguage(*setup_.language);
  settings_store_.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey);
  settings_.Load(settings_store_, kStoredColumnBytes * kValueColumnCount,
                 kStoredColumnBytes * kValueColumnCountBeforeMeaning);
  ViewerRunChoices run;
  run.broadcast_address = setup_.broadcast_override;
  run.epath_byte_order = setup_.epath_byte_order;
  if (setup_.request_preset) {
    run.epath_form = setup_.request_preset->epath_form;
    settings_.request = setup_.request_preset->texts;
  }
  options_.Load(settings_, run);
  if ((options_.Snapshot().flags & kFlagStartPolling) || setup_.start_polling)
    polling_.set_pending_start(true);
  search_.LoadAdded(settings_.added_devices.view());
  search_.LoadFoundReach(settings_.device_reach.view());
}

WideString ViewerSession::AliasFile() const {
  return setup_.alias_file.IsEmpty() ? AliasStore::DefaultFilePath() : setup_.alias_file;
}

void ViewerSession::StartLibrary() {
  aliases_.LoadAliases(AliasFile().view());
  // The vendor list host is a setting of its own, empty unless set: then nothing is downloaded.
  library_.SetVendorListSource(VendorListSource::FromSettings(settings_store_));
  library_.Load(setup_.library_folder.IsEmpty() ? AccessLibraryFolder(ExecutableFolder().view()).view()
                                                : setup_.library_folder.view());
  // The trace runs while the program does, into a ring of bounded size.
  library_.SetTraceCallback(&PacketTraceRing::OnRecord, &trace_ring_);
  // Our originator in Forward Opens, as the command line hands it over.
  HandOverOriginator(library_, settings_.originator_vendor_id, settings_.originator_serial);
}

WorkerContext ViewerSession::MakeWorkerContext(
    std::function<void(unsigned, std::uintptr_t, std::intptr_t)> post) {
  WorkerContext context;
  context.library = &library_;
  context.request = &request_;
  context.read_fields = [this] { return fields_.Latest(); };
  context.options = [this] { return options_.Snapshot(); };
  context.polling = [this] { return polling_now_.load(); };
  context.discovery_port = setup_.discovery_port;
  context.added_devices = [this] { return search_.added(); };
  context.search_stop_requested = [this] { return search_.stop_requested(); };
  context.post = std::move(post);
  return context;
}

bool ViewerSession::WantsUpdateCheck() const {
  // The check runs only at start, so the options' check box takes effect at the next one.
  // It keeps its time stamp in the settings, which a run that stores nothing leaves alone.
  return (options_.Snapshot().flags & kFlagCheckUpdates) && setup_.store_settings;
}

void ViewerSession::StartUpdateCheck(UpdateOwner& owner) {
  update_checker_.Start(ProgramUpdateCheck::Settings(settings_store_, setup_.update_check), owner);
}

void ViewerSession::StopLibrary() {
  fields_.Withdraw();
  library_.Unload();
  if (setup_.store_settings) aliases_.SaveAliases(AliasFile().view());
  request_.FreeEntries();
}

void ViewerSession::SaveSettings() {
  options_.Store(settings_);
  settings_.added_devices = search_.AddedText();
  settings_.device_reach = search_.FoundReachText();
  if (setup_.store_settings) settings_.Save(settings_store_);
  settings_store_.Close();
}

}  // namespace quillmar
