// The main window: owns the request, the value table, the worker with the access library,
// device list and aliases, polling, the value log and the settings; starts and stops
// everything in a fixed order and runs device searches.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/alias_store.h"
#include "core/main_settings.h"
#include "core/polling_controller.h"
#include "core/request.h"
#include "core/value_export.h"
#include "eip/access_library.h"
#include "eip/library/cip_codes.h"
#include "net/interface_list.h"
#include "resources/resource_text_source.h"
#include "storage/settings_store.h"
#include "ui/dialog.h"
#include "ui/file_dialog.h"
#include "ui/hyperlink_control.h"
#include "ui/icon_combo_box.h"
#include "ui/layout_anchor.h"
#include "ui/list_view.h"
#include "ui/rebar.h"
#include "ui/size_grip.h"
#include "ui/status_icons.h"
#include "ui/toolbar.h"
#include "update/update_checker.h"
#include "viewer/polling_worker.h"
#include "viewer/update_prompt.h"
#include "viewer/value_table.h"

namespace quillmar {

// The request fields a run starts with instead of the stored ones (the demo uses them).
struct RequestPreset {
  bool epath_form = true;
  RequestTexts texts;
};

struct MainWindowOptions {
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
  // The save dialogs of the values and of the log.
  ui::FileDialogRunner file_dialog = ui::FileDialog;
  std::function<LocalTime()> clock = LocalTime::Now;
  InterfaceSource interfaces = QuerySystemInterfaces;
  // The update check's own parts (tests give a key, folders and authorities of their own);
  // where it asks and what it keeps come from the settings.
  UpdateCheckSettings update_check;
  // The link in the toolbar strip.
  QString link_text = QStringLiteral("www.brevanta.example");
  QString link_url = QStringLiteral("https://www.brevanta.example/");
};

class MainWindow : public ui::Dialog, private PollingController::Host {
 public:
  static constexpr int kProgramIcon = 101;
  static constexpr int kDeviceIcon = 123;
  static constexpr int kServicePresetIcon = 133;
  static constexpr int kRefreshTimer = 1;

  explicit MainWindow(MainWindowOptions options = {});
  ~MainWindow() override;

  // Runs the window until it closes.
  int Run(QWidget* owner = nullptr);

  // --- parts, for tests ---
  ui::IconComboBox& device_box() { return device_box_; }
  ui::IconComboBox& service_box() { return service_box_; }
  ui::ListView& value_list() { return value_list_; }
  ui::Toolbar& toolbar() { return toolbar_; }
  ui::HyperlinkControl& link() { return link_; }
  const PollingController& polling() const { return polling_; }
  Request& request() { return request_; }
  AccessLibrary& library() { return library_; }
  std::uint32_t flags() const { return flags_; }
  bool keep_connection() const { return keep_connection_; }
  const ValueLog& value_log() const { return log_; }
  // Carries out a command as a control or the toolbar would.
  int DoCommand(int id, int code) { return OnCommand(id, code); }
  // Opens the options dialog (command 5002); `prepare` runs when it is shown.
  void OpenOptions(const std::function<void(class OptionsDialog&)>& prepare = {});

 protected:
  int OnInitDialog() override;
  int CanClose(int result) override;
  int OnCommand(int id, int code) override;
  ui::MessageLong OnMessage(unsigned message, ui::MessageParam wparam, ui::MessageLong lparam) override;

 private:
  // PollingController::Host
  int PostCommand(CommandKind kind, const PendingWrite* write) override;
  void ArmRefreshTimer(std::uint32_t milliseconds) override;
  void KillRefreshTimer() override;
  void ShowPollingState(bool polling) override;
  bool IsCellEditorOpen() override;
  bool RefreshTable() override;
  void ShowStatus(std::optional<StatusMessage> message) override;

  void Start();
  void Shutdown();
  void SetUpToolbar();
  void SetControlTexts();
  void StartSearch();
  void SearchDone();
  void ShowDeviceInfo();
  void EnableControls(bool on);
  void SaveValues();
  void ToggleLog();
  void OnDpiChanged();
  void FitColumnsToFirstAnswer();
  // The six request fields of the window.
  void ShowRequestTexts(const RequestTexts& texts);
  void ReadRequestTexts(RequestTexts& texts);
  // Worker thread: the six field texts, the selected device and the form, read on the window's thread.
  std::optional<RequestFields> ReadRequestFields();
  WideString BroadcastAddress() const;
  const char16_t* Text(unsigned id) { return texts_.LoadResourceText(id); }

  MainWindowOptions options_;
  ResourceTextSource texts_;
  SettingsStore settings_store_;
  MainSettings settings_;
  std::uint32_t flags_ = 0;
  mutable std::mutex broadcast_lock_;  // the worker reads the address while the options may change it
  WideString broadcast_address_;
  EPathByteOrder epath_byte_order_ = EPathByteOrder::kMostSignificantFirst;
  std::atomic<bool> keep_connection_{false};  // read by the worker at the start of each cycle

  Request request_;
  AliasStore aliases_;
  AccessLibrary library_;
  ValueLog log_;
  PollingController polling_{*this};
  ValueTable table_{request_, aliases_, log_, polling_};
  std::unique_ptr<PollingWorker> worker_;

  ui::IconComboBox device_box_;
  ui::IconComboBox service_box_;
  ui::ListView value_list_;
  ui::StatusIcons status_icons_;
  ui::Toolbar toolbar_;
  ui::Rebar rebar_;
  ui::HyperlinkControl link_;
  ui::SizeGrip size_grip_;
  ui::LayoutAnchor table_anchor_;
  ui::LayoutAnchor info_anchor_;
  // The prompt outlives the checker, which may still ask through it until it stops.
  std::unique_ptr<UpdatePrompt> update_prompt_;
  UpdateChecker update_checker_;
  bool shut_down_ = false;
  bool fit_columns_to_first_answer_ = false;
};

}  // namespace quillmar
