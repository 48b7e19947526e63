// The main window: owns the request, the value table, the worker with the access library,
// device list and aliases, polling, the value log and the settings; starts and stops
// everything in a fixed order and runs device searches.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/alias_store.h"
#include "core/eds_library.h"
#include "core/main_settings.h"
#include "core/polling_controller.h"
#include "core/request.h"
#include "core/value_export.h"
#include "eip/access_library.h"
#include "eip/io_access.h"
#include "eip/library/codes/cip_codes.h"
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
#include "viewer/io_connection_view.h"
#include "viewer/polling_worker.h"
#include "viewer/trace_pane.h"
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
  // Asks the host of "Add device..." (title, prompt; the text typed); false when cancelled.
  std::function<bool(QWidget* owner, const QString& title, const QString& prompt, QString* text)> ask_host;
  // Asks which of `items` to forget for "Remove device..."; false when cancelled.
  std::function<bool(QWidget* owner, const QString& title, const QString& prompt, const QStringList& items,
                     int* chosen)>
      choose_item;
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
  static constexpr int kRefusalTimer = 2;
  static constexpr int kOverdueTimer = 3;
  // A row whose answer has not come this long after the previous row's is shown as waiting.
  static constexpr int kAnswerOverdueMilliseconds = 1000;
  // A refused value stays in the status line this long unless the user acts first.
  static constexpr int kRefusalMilliseconds = 10000;

  explicit MainWindow(MainWindowOptions options = {});
  ~MainWindow() override;

  // Runs the window until it closes.
  int Run(QWidget* owner = nullptr);

  // --- parts, for tests ---
  ui::IconComboBox& device_box() { return device_box_; }
  ui::IconComboBox& service_box() { return service_box_; }
  ui::ListView& value_list() { return value_list_; }
  TracePane* trace_pane() { return trace_pane_; }
  IoConnectionView* io_view() { return io_view_.data(); }
  const ValueTable& value_table() const { return table_; }
  PacketTraceRing& trace_ring() { return trace_ring_; }
  ui::Toolbar& toolbar() { return toolbar_; }
  ui::HyperlinkControl& link() { return link_; }
  const PollingController& polling() const { return polling_; }
  Request& request() { return request_; }
  AccessLibrary& library() { return library_; }
  std::uint32_t flags() const { return flags_; }
  bool keep_connection() const { return keep_connection_; }
  bool combine_reads() const { return combine_reads_; }
  const ValueLog& value_log() const { return log_; }
  // The hosts added by hand, as "host:port" (kept in the setting AddedDevices).
  std::vector<HostAndPort> added_devices() const;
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
  void ShowRefusal(const StatusMessage& why) override;

  // --- what the status line says and which field it marks (main_window_feedback.cpp) ---
  // Writes the status line from the statistics, the last message, a refusal and the notices.
  void RenderStatus();
  // A key or mouse press in the window: a refusal has been seen.
  void OnUserAction();
  void ExpireRefusal();
  // Window thread: marks the request fields that do not read whole and keeps the notice.
  void CheckRequestFields(const RequestFields& fields);
  void MarkField(int id, const WideString& problem);
  // A long read cycle: "Reading 2 345 of 10 000" and a busy cursor over the table.
  void ShowReadProgress(std::uint32_t done, std::uint32_t count);
  void EndReadProgress();
  // The overdue timer: marks the rows still waiting when the cycle has stood still too long.
  void CheckOverdue();
  // --- keys and the row menu (main_window_keys.cpp) ---
  void SetUpKeysAndMenu();
  int SelectedRow() const;
  void EditSelectedCell();
  // The texts of a row, tab-separated in column order (the Graph column empty).
  QString RowText(int row) const;
  // The selected rows under a line of column titles, tab-separated, to the clipboard.
  void CopySelectedRows();
  void ResetExtremes(int row);
  void ShowRowMenu(const QPoint& at);
  // Columns whose texts no longer fit grow, unless the user sized them in this run.
  void WatchColumnWidths();
  void WidenColumns();
  // Where the last search looked: the broadcast address and the interface that has it.
  WideString SearchPlaceText(const WideString& address) const;

  void Start();
  void Shutdown();
  void SetUpToolbar();
  void SetControlTexts();
  void StartSearch();
  void SearchDone();
  // "Add device...": asks a host and hands it to the worker; AddDeviceDone shows the outcome.
  void AddDevice();
  void AddDeviceDone(DeviceKey key, AddDeviceOutcome outcome);
  void RemoveDevice();
  // The device box's menu: adding and removing devices.
  void ShowDeviceMenu(const QPoint& at);
  // Fills the device box from the device list and selects `select` (0: the first device).
  bool FillDeviceBox(DeviceKey select);
  void ShowSearchProgress(std::uint32_t asked, std::uint32_t total);
  void ShowDeviceInfo();
  void EnableControls(bool on);
  void SaveValues();
  // Asks for an EDS file, copies it into the EDS folder and names the rows from it when it
  // fits the selected device.
  void ImportEds();
  // "I/O connection...": the window of one class 1 connection of the device (main_window_io.cpp).
  void OpenIoConnection(DeviceKey key);
  // Gives the value table the EDS file of the selected device (or none).
  void ApplyDeviceEds();
  void ToggleLog();
  void OnDpiChanged();
  void FitColumnsToFirstAnswer();
  // Shows or hides the trace pane below the value table, which gives up the pane's height.
  void ShowTracePane(bool shown);
  // Why the last write failed, from its row; empty when the row is gone or took it.
  WideString FailedWriteReason();
  // The six request fields of the window.
  void ShowRequestTexts(const RequestTexts& texts);
  void ReadRequestTexts(RequestTexts& texts);
  // Worker thread: the six field texts, the selected device and the form, read on the window's thread.
  std::optional<RequestFields> ReadRequestFields();
  WideString BroadcastAddress() const;
  WideString SearchRange() const;
  const char16_t* Text(unsigned id) { return texts_.LoadResourceText(id); }

  MainWindowOptions options_;
  ResourceTextSource texts_;
  SettingsStore settings_store_;
  MainSettings settings_;
  std::uint32_t flags_ = 0;
  mutable std::mutex broadcast_lock_;  // the worker reads the address while the options may change it
  WideString broadcast_address_;
  WideString search_range_;        // under broadcast_lock_ as well
  mutable std::mutex added_lock_;  // the worker reads the added hosts at each search
  std::vector<HostAndPort> added_devices_;
  // A search runs; a range search is stopped by the Stop button (the user asked: search_stop_).
  bool searching_ = false;
  bool range_search_ = false;
  std::atomic<bool> search_stop_{false};
  std::uint32_t range_asked_ = 0;
  std::uint32_t range_total_ = 0;
  // The host of the add-device command under way.
  std::optional<HostAndPort> pending_add_;
  EPathByteOrder epath_byte_order_ = EPathByteOrder::kMostSignificantFirst;
  std::atomic<bool> keep_connection_{false};  // read by the worker at the start of each cycle
  std::atomic<bool> combine_reads_{true};     // likewise
  // Polling runs, and at which period: the worker keeps its session across cycles then.
  std::atomic<bool> polling_now_{false};
  std::atomic<std::uint32_t> polling_period_{1000};

  Request request_;
  AliasStore aliases_;
  // Before the library, which hands packets to it until it is unloaded.
  PacketTraceRing trace_ring_;
  AccessLibrary library_;
  ValueLog log_;
  PollingController polling_{*this};
  ValueTable table_{request_, aliases_, log_, polling_};
  std::unique_ptr<PollingWorker> worker_;

  ui::IconComboBox device_box_;
  ui::IconComboBox service_box_;
  ui::ListView value_list_;
  EdsLibrary eds_library_;
  ui::StatusIcons status_icons_;
  ui::Toolbar toolbar_;
  ui::Rebar rebar_;
  ui::HyperlinkControl link_;
  ui::SizeGrip size_grip_;
  ui::LayoutAnchor table_anchor_;
  ui::LayoutAnchor info_anchor_;
  ui::LayoutAnchor trace_anchor_;
  TracePane* trace_pane_ = nullptr;  // a child of the window
  std::unique_ptr<IoAccess> io_access_;  // bound at the first "I/O connection..."
  // A child of the window, so that it takes input beside the modal main window; it goes with
  // the window, or earlier when the user closes it (its connection closing with it).
  QPointer<IoConnectionView> io_view_;
  // The prompt outlives the checker, which may still ask through it until it stops.
  std::unique_ptr<UpdatePrompt> update_prompt_;
  UpdateChecker update_checker_;
  bool shut_down_ = false;
  bool fit_columns_to_first_answer_ = false;
  std::uint32_t last_write_row_ = 0;

  std::optional<StatusMessage> last_message_;  // of the last read or write
  std::optional<StatusMessage> refusal_;       // a typed value not written, until the user acts
  WideString search_notice_;                   // why the last search found nothing
  WideString field_notice_;                    // a request field that did not read whole
  WideString progress_notice_;                 // how far a long read cycle has come
  WideString device_notice_;                   // what adding or forgetting a device did
  bool device_notice_error_ = false;
  std::uint32_t user_sized_columns_ = 0;        // one bit per column the user has sized
  bool widening_columns_ = false;
  // The read cycle under way: the first entry not yet answered and since when it is read.
  std::uint32_t cycle_next_entry_ = 0;
  std::chrono::steady_clock::time_point cycle_moved_;
  // Eats Escape at the window and tells of key and mouse presses (main_window_feedback.cpp).
  std::unique_ptr<QObject> event_watch_;
};

}  // namespace quillmar
