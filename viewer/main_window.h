// The main window: the widgets of the viewer and their wiring to its session (the state without
// widgets), the value table and the worker thread; starts and stops everything in a fixed order.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/viewer_session.h"
#include "eip/io_access.h"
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
#include "viewer/io_connection_view.h"
#include "viewer/polling_worker.h"
#include "viewer/trace_pane.h"
#include "viewer/update_prompt.h"
#include "viewer/value_table.h"

class QSplitter;

namespace quillmar {

class DeviceReachDialog;

// The session's setup and what only the window uses.
struct MainWindowOptions : ViewerSessionSetup {
  // The save dialogs of the values and of the log.
  ui::FileDialogRunner file_dialog = ui::FileDialog;
  // Asks the host of "Add device..." (title, prompt; the text typed); false when cancelled.
  std::function<bool(QWidget* owner, const QString& title, const QString& prompt, QString* text)> ask_host;
  // Asks which of `items` to forget for "Remove device..."; false when cancelled.
  std::function<bool(QWidget* owner, const QString& title, const QString& prompt, const QStringList& items,
                     int* chosen)>
      choose_item;
  // Runs the route and messaging dialog (also that of "Add device...", with its host field);
  // false when cancelled. Unset: the dialog runs modally. Unset while ask_host is set: a device
  // is added with the default reach.
  std::function<bool(DeviceReachDialog& dialog)> run_reach_dialog;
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
  static constexpr int kOverdueTimer = 3;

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
  PacketTraceRing& trace_ring() { return session_.trace_ring(); }
  ui::Toolbar& toolbar() { return toolbar_; }
  ui::HyperlinkControl& link() { return link_; }
  ViewerSession& session() { return session_; }
  const PollingController& polling() const { return session_.polling(); }
  Request& request() { return session_.request(); }
  AccessLibrary& library() { return session_.library(); }
  std::uint32_t flags() const { return session_.options().Snapshot().flags; }
  bool keep_connection() const { return session_.options().Snapshot().keep_connection; }
  bool combine_reads() const { return session_.options().Snapshot().combine_reads; }
  const ValueLog& value_log() const { return session_.log(); }
  // The hosts added by hand, as "host:port" (kept in the setting AddedDevices).
  std::vector<HostAndPort> added_devices() const { return session_.search().added(); }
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
  // A command, an edit or a new request of the user's: a refusal or a result has been seen.
  void OnUserAction();
  // Whether the control notification is the user asking for something (a command or a
  // changed request), not a control reporting its own state.
  static bool IsUserAction(int id, int code);
  // The line of a command that cannot run now or did not succeed, kept until the user acts.
  void ShowResult(const WideString& text, bool error);
  // Marks the request fields that do not read whole and keeps the notice.
  void MarkRequestFields(const RequestFields& fields);
  void MarkField(int id, const WideString& problem);
  // A long read cycle: "Reading 2 345 of 10 000" and a busy cursor over the table.
  void ShowReadProgress(std::uint32_t done, std::uint32_t count);
  void EndReadProgress();
  // The overdue timer: marks the rows still waiting when the cycle has stood still too long.
  void CheckOverdue();
  // The waiting device leaves the status line (its cycle moved on or ended).
  void EndWaiting();
  // --- keys and the row menu (main_window_keys.cpp) ---
  void SetUpKeysAndMenu();
  int SelectedRow() const;
  void EditSelectedCell();
  // The columns shown, in their order on screen.
  std::vector<int> VisibleColumns() const;
  // The texts of a row's shown columns, tab-separated (the Graph column empty).
  QString RowText(int row) const;
  // The selected rows under a line of column titles, tab-separated, to the clipboard.
  void CopySelectedRows();
  void ResetExtremes(int row);
  void ShowRowMenu(const QPoint& at);
  // Columns whose texts no longer fit grow, unless the user sized them in this run.
  void WatchColumnWidths();
  void WidenColumns();
  // A first start (no stored placement): wider where the screen has room for the Meaning column.
  void WidenFirstWindow();
  void Start();
  void Shutdown();
  // The toolbar from its table of buttons, in the strip with the link.
  void SetUpToolbar();
  void SetControlTexts();
  void StartSearch();
  void SearchDone();
  // "Add device...": asks a host and hands it to the worker; AddDeviceDone shows the outcome.
  void AddDevice();
  void AddDeviceDone(DeviceKey key, AddDeviceOutcome outcome);
  void RemoveDevice();
  // The device box's menu: adding and removing devices, and the selected one's route.
  void ShowDeviceMenu(const QPoint& at);
  // "Route and messaging..." of the selected device.
  void EditDeviceReach();
  // Hands the library the selected device's route and messaging before it is read; the
  // connections of the device selected before go (Forward Close) when it is another one.
  void ApplyDeviceReach();
  bool RunReachDialog(DeviceReachDialog& dialog);
  // Fills the device box from the device list and selects `select` (0: the first device).
  bool FillDeviceBox(DeviceKey select);
  void ShowSearchProgress(std::uint32_t asked, std::uint32_t total);
  // The key of the device selected in the device box; 0: none.
  DeviceKey SelectedDevice() const;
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
  // Puts the value table and the trace pane into one splitter at the table's place.
  void SetUpTraceSplitter();
  // The window grows by up to `missing` pixels of height, as far as the screen has room.
  void GrowForTracePane(int missing);
  // The six request fields of the window.
  void ShowRequestTexts(const RequestTexts& texts);
  void ReadRequestTexts(RequestTexts& texts);
  // The six field texts, the selected device and the form as they are now.
  RequestFields ReadRequestFields();
  // Hands the fields to the worker's snapshot (they changed, or a cycle is queued).
  void HandRequestFields();
  bool EPathForm() const { return session_.options().Snapshot().epath_form(); }
  ResourceTextSource& texts() { return session_.texts(); }
  const char16_t* Text(unsigned id) { return texts().LoadResourceText(id); }

  MainWindowOptions options_;
  // The prompt outlives the session's update checker, which may ask through it until it stops.
  std::unique_ptr<UpdatePrompt> update_prompt_;
  ViewerSession session_{options_, *this};
  ValueTable table_{session_.request(), session_.aliases(), session_.log(), session_.polling(),
                    session_.options()};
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
  TracePane* trace_pane_ = nullptr;  // in the splitter below the value table
  QSplitter* trace_splitter_ = nullptr;
  std::unique_ptr<IoAccess> io_access_;  // bound at the first "I/O connection..."
  // A child of the window, so that it takes input beside the modal main window; it goes with
  // the window, or earlier when the user closes it (its connection closing with it).
  QPointer<IoConnectionView> io_view_;
  // Eats Escape at the window and tells of key and mouse presses (main_window_feedback.cpp).
  std::unique_ptr<QObject> event_watch_;
  bool shut_down_ = false;
  // The value table's column widths: fitted to the first answer when none were stored, widened
  // for wider values except where the user sized a column (one bit per column) in this run.
  bool fit_columns_to_first_answer_ = false;
  std::uint32_t user_sized_columns_ = 0;
  // Columns whose width the program chose (one bit per column): they follow a new request.
  std::uint32_t automatic_columns_ = 0;
  std::uint64_t fitted_generation_ = 0;
  bool widening_columns_ = false;  // the program's own widths are being set, not the user's
  // The device the cycle under way reads ("name - address"), which the status line names
  // while the cycle waits for it.
  WideString reading_device_;
  bool waiting_shown_ = false;
  // The device whose route and messaging the library was given last (empty host: none).
  HostAndPort reach_device_;
};

}  // namespace quillmar
