// Main window: start and shutdown, device search, toolbar commands and completion messages.
#include "viewer/main_window.h"

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <climits>

#include "core/outcome_text.h"
#include "core/program_update_check.h"
#include "core/request_names.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library_location.h"
#include "resources/io_string_table.h"
#include "resources/string_table.h"
#include "resources/version_title.h"
#include "storage/file_system.h"
#include "text/qt_text.h"
#include "text/text_encoding.h"
#include "ui/dialog_filter.h"
#include "ui/icon_resources.h"
#include "ui/list_view_layout.h"
#include "ui/scale_factor.h"
#include "viewer/commissioning_actions.h"
#include "viewer/main_window_feedback.h"
#include "viewer/main_window_layout.h"
#include "viewer/options_dialog.h"
#include "viewer/tag_browser_dialog.h"

namespace quillmar {

// The worker numbers its completion messages from the first message the window layer leaves free.
static_assert(kWorkerMessageBase == ui::kMsgApp);

namespace {

constexpr std::u16string_view kWindowTitle = u"Quillmar - EtherNet/IP Viewer";

// clang-format off: the two tables stay aligned as columns.
// The toolbar's images: their resource ids, indexed by ToolbarImage.
enum ToolbarImage : int {
  kImageOptions,
  kImageSearch,
  kImageSave,
  kImageLog,
  kImagePolling,
  kImageStop,
  kImageReadOnce,
  kImageImportEds,
  kImageAddDevice,
  kImageAssignAddresses,
  kImageDeviceHealth,
  kImageGetDeviceEds,
  kImageResetDevice,
  kImageTags,
};
constexpr int kToolbarIcons[] = {107, 122, 117, 129, 108, 106, 131, 124, 123, 135, 136, 137, 138, 139};

// The toolbar's buttons from left to right; a row without a command is a separator.
struct ToolbarButton {
  int image;
  int command;
  unsigned text;
  int style;
};
constexpr ToolbarButton kToolbarButtons[] = {
    // image            command              text                style
    {kImageOptions, kCommandOptions, kTextOptions, ui::kButtonPlain},
    {0, 0, 0, ui::kButtonSeparator},
    {kImageSearch, kCommandSearch, kTextSearchDevices, ui::kButtonPlain},
    {kImageAddDevice, kCommandAddDevice, kTextAddDevice, ui::kButtonPlain},
    {kImageSave, kCommandSaveValues, kTextSaveValues, ui::kButtonPlain},
    {kImageLog, kCommandLog, kTextWriteLog, ui::kButtonPlain},
    {0, 0, 0, ui::kButtonSeparator},
    {kImagePolling, kCommandPolling, kTextPolling, ui::kButtonShowText},
    {kImageImportEds, kCommandImportEds, kTextImportEds, ui::kButtonPlain},
    {kImageReadOnce, kCommandReadOnce, kTextReadOnce, ui::kButtonShowText},
    {0, 0, 0, ui::kButtonSeparator},
    {kImageLog, kCommandTrace, kTextTracePane, ui::kButtonShowText},
    {kImageAssignAddresses, kCommandAssignAddresses, kTextAssignAddresses, ui::kButtonPlain},
    {kImageDeviceHealth, kCommandDeviceHealth, kTextDeviceHealth, ui::kButtonPlain},
    {kImageGetDeviceEds, kCommandGetDeviceEds, kTextGetDeviceEds, ui::kButtonPlain},
    {kImageResetDevice, kCommandResetDevice, kTextResetDevice, ui::kButtonPlain},
    {kImagePolling, kCommandIoConnection, kTextIoConnectionMenu, ui::kButtonShowText},
    {kImageTags, kCommandTags, kTextTagsButton, ui::kButtonPlain},
};
// clang-format on

// The device box keeps each found device's key as the owner value of its item; the items
// that only say "searching" or "none found" have none, which reads as key 0.
void* DeviceItemOwner(DeviceKey key) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(key)); }

// Gives 0 both when nothing is selected and when the selected item stands for no device; callers
// take 0 as no device and skip the lookup.
DeviceKey SelectedDeviceKey(const ui::IconComboBox& device_box) {
  void* owner = nullptr;
  int index = -1;
  if (!device_box.GetSelection(&index, nullptr, &owner)) return 0;
  return static_cast<DeviceKey>(reinterpret_cast<std::uintptr_t>(owner));
}

}  // namespace

MainWindow::MainWindow(MainWindowOptions options) : options_(std::move(options)) {}

MainWindow::~MainWindow() {
  delete io_view_.data();  // closes its connection while the library is still bound
  // Normally done when the window closes; this covers a window that never ran.
  if (worker_) worker_->Stop();
}

int MainWindow::Run(QWidget* owner) { return RunModal(MainWindowTemplate(), 0, owner); }

int MainWindow::OnInitDialog() {
  Start();
  return 1;
}

void MainWindow::Start() {
  SetIcons(kProgramIcon);
  WideString title;
  VersionTitle(kWindowTitle, title);
  SetTitle(title.view());

  session_.LoadSettings();
  MainSettings& settings = session_.settings();
  constexpr std::size_t kColumnBytes = ViewerSession::kStoredColumnBytes;
  if (settings.data_view.size() == kColumnBytes * kValueColumnCountBeforeMeaning) {
    // A layout from before the Meaning column: kept, with the new column after it.
    const int meaning_width = kValueColumns[kMeaningColumn].default_width;
    settings.data_view = ui::WidenColumnLayout(settings.data_view, kValueColumnCountBeforeMeaning,
                                               std::span(&meaning_width, 1));
  }

  status_icons_.Attach(qobject_cast<QLabel*>(GetItem(kIdStatusErrorIcon)),
                       qobject_cast<QLabel*>(GetItem(kIdStatusNormalIcon)));
  SetItemText(kIdStatusText, u"");
  CheckRadio(kIdEPathForm, kIdTagForm, EPathForm() ? kIdEPathForm : kIdTagForm);

  device_box_.Attach(qobject_cast<QComboBox*>(GetItem(kIdDevice)), 0, 0, 0);
  service_box_.Attach(qobject_cast<QComboBox*>(GetItem(kIdService)), 0, 0, 0);
  service_box_.AddItem(ServiceName(cip::kGetAttributeAll).view(), nullptr, kServicePresetIcon, nullptr);
  service_box_.AddItem(ServiceName(cip::kGetAttributeSingle).view(), nullptr, kServicePresetIcon, nullptr);
  ShowRequestTexts(settings.request);

  value_list_.Attach(qobject_cast<QTreeView*>(GetItem(kIdValueTable)), ui::kListOwnEditors | ui::kListColumnMenu);
  table_.Attach(value_list_, texts());
  // Read off the window thread, so that the window appears at once; rows get their meanings
  // when it is done.
  session_.eds_library().LoadInBackground([this] { PostMessage(kMsgEdsLibraryRead, 0, 0); });
  if (!settings.data_view.empty()) value_list_.RestoreColumns(settings.data_view);
  // Without widths of the user's own, the first answer decides the widths of a few columns.
  fit_columns_to_first_answer_ = settings.data_view.empty();
  // Many rows may be selected (Ctrl+A, Shift+click, Shift+Down) and copied together.
  if (value_list_.list()) value_list_.list()->setSelectionMode(QAbstractItemView::ExtendedSelection);

  size_grip_.Attach(window());
  // The window's own font: a font chosen to fill the label would come out smaller than the
  // rest of the window's texts.
  link_.Attach(qobject_cast<QLabel*>(GetItem(kIdLink)), options_.link_text, options_.link_url, ui::kHandCursorId,
               ui::kLinkParentFont | ui::kLinkThemedBackground);
  SetUpToolbar();
  SetControlTexts();
  event_watch_ = MakeWindowEventWatch(window());
  // A double-click that opens an editor is the user acting; a closed editor lets polling on.
  table_.SetEditHooks([this] { OnUserAction(); },
                      [this] {
                        if (!session_.status().polling_paused()) return;
                        session_.status().set_polling_paused(false);
                        RenderStatus();
                      });
  SetUpKeysAndMenu();
  WatchColumnWidths();

  SetMinimumSize(520, 250, ui::kUnitDialog);
  trace_pane_ = new TracePane(window(), session_.trace_ring(), texts(), options_.file_dialog);
  trace_pane_->hide();
  SetUpTraceSplitter();
  info_anchor_.Attach(GetItem(kIdDeviceInfo), ui::kAnchorStretchWidth);
  if (!settings.placement.IsEmpty()) {
    RestorePlacement(settings.placement.view(), 0);
  } else {
    WidenFirstWindow();
  }

  // The worker's objects: aliases, the access library, then the worker thread.
  session_.StartLibrary();
  std::shared_ptr<ui::MessagePort> port = this->port();
  WorkerContext context =
      session_.MakeWorkerContext([port](unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
        port->Post(message, wparam, lparam);
      });
  if (settings.trace_pane) ShowTracePane(true);
  auto* trace_key = new QShortcut(QKeySequence(Qt::Key_F8), window());
  QObject::connect(trace_key, &QShortcut::activated, window(),
                   [this] { DoCommand(kCommandTrace, ui::kNotifyClicked); });
  HandRequestFields();
  worker_ = std::make_unique<PollingWorker>(std::move(context));
  worker_->Start();

  StartSearch();

  if (session_.WantsUpdateCheck()) {
    update_prompt_ = std::make_unique<UpdatePrompt>(window(), port);
    session_.StartUpdateCheck(*update_prompt_);
  }
}

void MainWindow::SetUpToolbar() {
  toolbar_.Create(window(), ui::kToolbarFitHeight, 24, 24);
  for (int icon : kToolbarIcons) toolbar_.AddIcon(icon);
  for (const ToolbarButton& button : kToolbarButtons) {
    WideString text;
    const char16_t* shown = button.command != 0 ? texts().LoadResourceText(button.text, &text) : nullptr;
    toolbar_.AddButton(button.image, button.command, 0, shown, button.style);
  }
  toolbar_.SetButtonState(kCommandSaveValues, ui::kButtonIndeterminate);

  rebar_.Create(window());
  rebar_.InsertBand({toolbar_.bar(), toolbar_.GetButtonsRight(), toolbar_.GetButtonsRight(), toolbar_.GetMaxHeight(),
                     0, ui::kBandChildEdge | ui::kBandNoGripper, 0, QString()});
  const double scale = ui::ScaleFactorOf(window());
  const int link_width = link_.GetTextSize().width() + static_cast<int>(20 * scale);
  rebar_.InsertBand({GetItem(kIdLink), link_width, link_width, toolbar_.GetMaxHeight(), -1,
                     ui::kBandFixedSize | ui::kBandChildEdge | ui::kBandNoGripper, 0, QString()});
  rebar_.FitToParent();
}

void MainWindow::SetControlTexts() {
  const std::pair<int, unsigned> texts[] = {
      {kIdEPathForm, kTextEPathForm},    {kIdTagForm, kTextTagForm},         {kIdDeviceLabel, kTextDevice},
      {kIdServiceLabel, kTextService},   {kIdClassLabel, kTextClass},        {kIdInstanceLabel, kTextInstance},
      {kIdAttributeLabel, kTextAttribute}, {kIdTagLabel, kTextTag},          {kIdCountLabel, kTextCount},
  };
  for (const auto& [id, text_id] : texts) SetItemText(id, Text(text_id));
}

int MainWindow::CanClose(int /*result*/) {
  // A second close request while the first one waits for the worker is not taken:
  // the first one finishes the shutdown and closes the window.
  if (shut_down_) return 0;
  Shutdown();
  return 1;
}

void MainWindow::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  event_watch_.reset();
  session_.polling().Stop();
  // No command may start while the worker finishes; the window still repaints.
  window()->setEnabled(false);
  // A read in flight would wait for a silent device up to its time-out: the library ends it at
  // once where it can. Where it cannot, the window says so and goes after a second in any
  // case; the program ends once the read has.
  // XXX: each open class 3 connection gets its Forward Close first, on this thread.
  session_.library().CloseConnections(nullptr);
  if (!session_.AbandonCallsInFlight()) SetItemText(kIdStatusText, Text(kTextClosingWaits));
  // The commissioning dialogs' and device actions' jobs call the library: they end before it goes.
  StopDeviceActions(window());
  QWidget* closing = window();
  QTimer::singleShot(1000, closing, [closing] { closing->hide(); });
  // The worker ends after its current entry, which now fails at once (or at its time-out).
  if (worker_) worker_->Stop();
  session_.StopLibrary();

  MainSettings& settings = session_.settings();
  if (trace_pane_ != nullptr) {
    settings.trace_pane = trace_pane_->isHidden() ? 0 : 1;
    if (!trace_pane_->isHidden())
      settings.trace_pane_height = static_cast<std::uint32_t>(trace_pane_->height());
  }
  ReadRequestTexts(settings.request);
  SavePlacement(&settings.placement, nullptr, 0);
  value_list_.SaveColumns(&settings.data_view);
  session_.SaveSettings();
  session_.StopUpdateCheck();
  // The controls go with the window; nothing of ours may still watch them then.
  value_list_.Detach();
  link_.Detach();
  device_box_.Detach();
  service_box_.Detach();
  // Once more, as the shutdown order has it: with the worker stopped nothing can have
  // rebuilt the entries since the first call, so this only makes sure they are gone.
  session_.request().FreeEntries();
}

int MainWindow::OnCommand(int id, int code) {
  if (!shut_down_ && IsUserAction(id, code)) OnUserAction();
  switch (id) {
    case kIdEPathForm:
    case kIdTagForm:
      if (code != ui::kNotifyClicked) return 0;
      session_.options().SetEPathForm(IsItemChecked(kIdEPathForm) != 0);
      EnableControls(true);
      HandRequestFields();
      return 1;
    case kIdDevice:
      if (code == ui::kNotifySelChange) ShowDeviceInfo();
      return 1;
    case kIdService:
    case kIdClass:
    case kIdInstance:
    case kIdAttribute:
    case kIdTag:
    case kIdCount:
      // The worker reads the texts of the moment its cycle starts: each change is handed over.
      if (code == ui::kNotifyTextChange || code == ui::kNotifyEditChange || code == ui::kNotifySelChange)
        HandRequestFields();
      return Dialog::OnCommand(id, code);
    case kCommandPolling:
      // While a range search runs, the button is its Stop.
      if (session_.search().searching() && session_.search().range_search()) {
        session_.search().RequestStop();
        return 1;
      }
      session_.polling().TogglePolling();
      return 1;
    case kCommandAddDevice:
      AddDevice();
      return 1;
    case kCommandRemoveDevice:
      RemoveDevice();
      return 1;
    case kCommandReadOnce:
      session_.polling().RequestRead();
      return 1;
    case kCommandOptions:
      OpenOptions();
      return 1;
    case kCommandSaveValues:
      SaveValues();
      return 1;
    case kCommandSearch:
      StartSearch();
      return 1;
    case kCommandLog:
      ToggleLog();
      return 1;
    case kCommandTrace:
      ShowTracePane(trace_pane_ != nullptr && trace_pane_->isHidden());
      return 1;
    case kCommandImportEds:
      ImportEds();
      return 1;
    case kCommandAssignAddresses:
      return OpenAssignAddresses(window(), session_), 1;
    case kCommandDeviceHealth:
      if (!OpenDeviceHealth(window(), session_, SelectedDeviceKey(device_box_)))
        ShowResult(WideString(Text(kTextHealthNoDevice)), true);
      return 1;
    case kCommandGetDeviceEds:
    case kCommandResetDevice:
      (id == kCommandGetDeviceEds ? GetDeviceEds : ResetDevice)(
          window(), session_, SelectedDeviceKey(device_box_),
          {[this](const WideString& text, bool error) { ShowResult(text, error); },
           [this] { ApplyDeviceEds(); }});
      return 1;
    case kCommandIoConnection:
      OpenIoConnection(SelectedDeviceKey(device_box_));
      return 1;
    case kCommandTags:
      return OpenTagBrowser(window(), session_, SelectedDeviceKey(device_box_),
                            [this](const std::string& tags) { UseChosenTags(tags); }),
             1;
    default:
      return Dialog::OnCommand(id, code);
  }
}

void MainWindow::UseChosenTags(const std::string& tags) {
  SetItemText(kIdTag,
              QString::fromUtf8(tags.data(), static_cast<qsizetype>(tags.size())).toStdU16String().c_str());
  CheckRadio(kIdEPathForm, kIdTagForm, kIdTagForm);
  session_.options().SetEPathForm(false);
  EnableControls(true);
  HandRequestFields();
}

ui::MessageLong MainWindow::OnMessage(unsigned message, ui::MessageParam wparam, ui::MessageLong lparam) {
  // Answers still arriving while the window closes change nothing any more.
  if (shut_down_ && (message == kMsgDiscoveryDone || message == kMsgReadDone || message == kMsgWriteDone ||
                     message == kMsgReadProgress || message == kMsgSearchProgress ||
                     message == kMsgAddDeviceDone || message == kMsgEdsLibraryRead)) {
    return 0;
  }
  switch (message) {
    case ui::kMsgTimer:
      if (wparam == kRefreshTimer) session_.polling().OnTimer();
      if (wparam == kOverdueTimer) CheckOverdue();
      return 0;
    case ui::kMsgSize:
      table_anchor_.OnSize(ui::LowWord(lparam), ui::HighWord(lparam));
      info_anchor_.OnSize(ui::LowWord(lparam), ui::HighWord(lparam));
      size_grip_.Invalidate();
      rebar_.FitToParent();
      return 0;
    case ui::kMsgDpiChanged:
      Dialog::OnMessage(message, wparam, lparam);
      OnDpiChanged();
      return 0;
    case kMsgDiscoveryDone:
      SearchDone();
      return 0;
    case kMsgSearchProgress:
      ShowSearchProgress(static_cast<std::uint32_t>(wparam), static_cast<std::uint32_t>(lparam));
      return 0;
    case kMsgEdsLibraryRead:
      ApplyDeviceEds();
      return 0;
    case kMsgAddDeviceDone:
      AddDeviceDone(static_cast<DeviceKey>(wparam), static_cast<AddDeviceOutcome>(lparam));
      return 0;
    case kMsgReadDone:
      EndReadProgress();
      session_.polling().OnReadDone();
      return 0;
    case kMsgReadProgress:
      ShowReadProgress(static_cast<std::uint32_t>(wparam), static_cast<std::uint32_t>(lparam));
      return 0;
    case kMsgWriteDone: {
      session_.status().set_write_row(static_cast<std::uint32_t>(wparam));
      session_.polling().OnWriteDone(static_cast<WriteOutcome>(lparam));
      return 0;
    }
    default:
      return Dialog::OnMessage(message, wparam, lparam);
  }
}

void MainWindow::OnDpiChanged() {
  device_box_.OnDpiChanged();
  service_box_.OnDpiChanged();
  toolbar_.Rescale();
  WideString text;
  toolbar_.SetButtonText(kCommandReadOnce, texts().LoadResourceText(kTextReadOnce, &text));
  ShowPollingState(session_.polling().polling());
  rebar_.Rescale();
  size_grip_.Reset();
  status_icons_.OnDpiChanged();
  widening_columns_ = true;
  value_list_.Rescale();
  widening_columns_ = false;
}

// --- device search ---

void MainWindow::StartSearch() {
  EnableControls(false);
  StatusLine& status = session_.status();
  status.set_search_notice({});
  status.set_device_notice({}, false);
  device_box_.RemoveAll();
  SetItemText(kIdDeviceInfo, u"");
  int index = -1;
  device_box_.AddItem(Text(kTextSearching), nullptr, kDeviceIcon, &index);
  device_box_.Select(index);
  HandRequestFields();  // no device is selected while the search runs
  if (session_.search().Begin(session_.options().Snapshot().search_range.view())) {
    // The search may take a while: the Stop button ends it.
    WideString text;
    toolbar_.SetButtonImageAndText(kCommandPolling, kImageStop, texts().LoadResourceText(kTextStop, &text));
  }
  PostCommand(CommandKind::kDiscover, nullptr);
}

bool MainWindow::FillDeviceBox(DeviceKey select) {
  device_box_.RemoveAll();
  std::uint64_t first_key = 0;
  {
    std::lock_guard lock(session_.library().devices().mutex());
    for (std::size_t i = 0; i < session_.library().devices().Count(); ++i) {
      const DeviceIdentity* record = session_.library().devices().At(i);
      if (session_.search().IsHidden(record->key())) continue;
      const WideString text = DeviceItemText(record->product_name, record->address, record->port);
      device_box_.AddItem(text.view(), DeviceItemOwner(record->key()), kDeviceIcon, nullptr);
      if (first_key == 0) first_key = record->key();
    }
  }
  if (first_key == 0) return false;
  int index = -1;
  if (device_box_.FindByOwner(DeviceItemOwner(select != 0 ? select : first_key), -1, &index) ||
      device_box_.FindByOwner(DeviceItemOwner(first_key), -1, &index)) {
    device_box_.Select(index);
  }
  // More devices answered than the discovery text could carry: the list is not the whole
  // network, and the user looking for a missing device must know why it is missing.
  if (const std::size_t left_out = session_.library().devices().LeftOut(); left_out != 0) {
    session_.status().set_search_notice(
        WideString(texts().FormatText(kTextDevicesLeftOut, static_cast<unsigned>(left_out))));
    RenderStatus();
  }
  ShowDeviceInfo();
  EnableControls(true);
  return true;
}

void MainWindow::SearchDone() {
  DeviceSearchState& search = session_.search();
  StatusLine& status = session_.status();
  const bool stopped = search.End();
  if (search.range_search()) {
    status.set_progress_notice({});
    ShowPollingState(session_.polling().polling());
  }
  if (stopped) {
    status.set_search_notice(WideString(
        texts().FormatText(kTextRangeStopped, GroupedNumber(search.asked()), GroupedNumber(search.total()))));
  }
  if (FillDeviceBox(0)) {
    RenderStatus();
    session_.polling().OnSearchFound(true);
    return;
  }
  int index = -1;
  device_box_.AddItem(Text(kTextNoDevice), nullptr, kDeviceIcon, &index);
  device_box_.Select(index);
  if (!stopped) {
    const ViewerOptionValues options = session_.options().Snapshot();
    status.set_search_notice(DeviceSearchState::NothingFoundNotice(
        search.range_search(), stopped, session_.library().OffersUnicastSearch(), options.broadcast_address,
        options.search_range, options_.interfaces, texts()));
  }
  RenderStatus();
}

void MainWindow::ShowSearchProgress(std::uint32_t asked, std::uint32_t total) {
  if (!session_.search().Progress(asked, total)) return;
  session_.status().set_progress_notice(
      WideString(texts().FormatText(kTextSearchingRange, GroupedNumber(asked), GroupedNumber(total))));
  RenderStatus();
}

DeviceKey MainWindow::SelectedDevice() const {
  return SelectedDeviceKey(device_box_);
}

void MainWindow::ShowDeviceInfo() {
  const DeviceKey key = SelectedDeviceKey(device_box_);
  WideString info;
  {
    std::lock_guard lock(session_.library().devices().mutex());
    if (const DeviceIdentity* record = key ? session_.library().devices().Find(key) : nullptr) {
      WideString vendor;
      session_.library().vendors().VendorText(record->vendor_id, vendor);
      info = texts().FormatText(
          kTextDeviceInfo, static_cast<unsigned>(record->status),
          static_cast<unsigned>(record->revision_major), static_cast<unsigned>(record->revision_minor),
          vendor, static_cast<unsigned>(record->device_type), static_cast<unsigned>(record->product_code),
          static_cast<unsigned>(record->serial_number));
      if (!record->advertised.IsEmpty()) {
        info.Append(u", ");
        info.Append(texts().FormatText(kTextAdvertisedAt, record->advertised));
      }
    }
  }
  SetItemText(kIdDeviceInfo, info.view());
  // A window narrowed to a small screen shows the line's start; the tooltip has all of it.
  if (QWidget* line = GetItem(kIdDeviceInfo)) line->setToolTip(ToQString(info.view()));
  ApplyDeviceEds();
  ApplyDeviceReach();
  HandRequestFields();
}

void MainWindow::ApplyDeviceEds() {
  const DeviceKey key = SelectedDeviceKey(device_box_);
  std::shared_ptr<const EdsMeanings> meanings;
  {
    std::lock_guard lock(session_.library().devices().mutex());
    if (const DeviceIdentity* record = key ? session_.library().devices().Find(key) : nullptr) {
      if (const auto eds = session_.eds_library().Current())
        meanings = eds->Find(record->vendor_id, record->product_code, record->revision_major);
    }
  }
  table_.SetMeanings(std::move(meanings));
}

void MainWindow::EnableControls(bool on) {
  const bool epath = EPathForm();
  for (int id : {kIdDevice, kIdEPathForm, kIdTagForm, kIdValueTable}) EnableItem(id, on);
  for (int id : {kIdService, kIdClass, kIdInstance, kIdAttribute}) EnableItem(id, on && epath);
  for (int id : {kIdTag, kIdCount}) EnableItem(id, on && !epath);
  // Polling and Read Once stay usable without a device: a read then says that there is none.
}

// --- polling host ---

int MainWindow::PostCommand(CommandKind kind, const PendingWrite* write) {
  if (!worker_) return 0;
  if (kind == CommandKind::kRead) {
    // The cycle reads the fields of this moment, and the fields that do not read whole are marked.
    const RequestFields fields = ReadRequestFields();
    MarkRequestFields(fields);
    session_.fields().Hand(fields);
    reading_device_ = WideString();
    {
      std::lock_guard lock(session_.library().devices().mutex());
      if (const DeviceIdentity* record =
              fields.device ? session_.library().devices().Find(fields.device) : nullptr)
        reading_device_ = DeviceItemText(record->product_name, record->address, record->port);
    }
    session_.status().set_no_device(reading_device_.IsEmpty());
  }
  const int posted = worker_->Post(kind, write ? std::optional<PendingWrite>(*write) : std::nullopt);
  if (posted && kind == CommandKind::kRead) {
    // A cycle queued behind a write starts later; the position tells when it moves.
    session_.overdue().Arm(AnswerOverdueWatch::Clock::now());
    SetTimer(kOverdueTimer, static_cast<int>(AnswerOverdueWatch::kLookEvery.count()));
  }
  return posted;
}

void MainWindow::ArmRefreshTimer(std::uint32_t milliseconds) {
  // The timer takes an int. A period of 3000000000 milliseconds would not fit and is held to
  // 2147483647, nearly 25 days.
  SetTimer(kRefreshTimer, static_cast<int>(std::min<std::uint32_t>(milliseconds, INT_MAX)));
}

void MainWindow::KillRefreshTimer() { KillTimer(kRefreshTimer); }

void MainWindow::ShowPollingState(bool polling) {
  // The session kept from cycle to cycle goes when polling stops.
  if (session_.SetPolling(polling) && !polling) PostCommand(CommandKind::kCloseConnection, nullptr);
  WideString text;
  toolbar_.SetButtonImageAndText(kCommandPolling, polling ? kImageStop : kImagePolling,
                                 texts().LoadResourceText(polling ? kTextStop : kTextPolling, &text));
  toolbar_.SetButtonState(kCommandSaveValues, polling ? ui::kButtonIndeterminate : ui::kButtonEnabled);
}

bool MainWindow::IsCellEditorOpen() {
  const bool open = value_list_.IsEditing() != 0;
  // The tick that finds an editor open holds polling: the status line says so until it closes.
  if (open && !session_.status().polling_paused()) {
    session_.status().set_polling_paused(true);
    RenderStatus();
  }
  return open;
}

bool MainWindow::RefreshTable() {
  const bool refreshed = table_.RefreshTable(options_.clock());
  if (fit_columns_to_first_answer_) {
    widening_columns_ = true;  // the program's own widths, not the user's
    FitColumnsToFirstAnswer();
    widening_columns_ = false;
  }
  WidenColumns();
  return refreshed;
}

void MainWindow::FitColumnsToFirstAnswer() {
  QTreeView* list = value_list_.list();
  if (!list) return;
  bool answered = false;
  for (int row = 0; row < value_list_.GetItemCount() && !answered; ++row) {
    WideString hex;
    value_list_.GetItemText(&hex, kHexColumn, row);
    answered = !hex.IsEmpty();
  }
  if (!answered) return;
  fit_columns_to_first_answer_ = false;
  // The columns whose texts vary most in width with the request; the others keep theirs.
  for (int column : {kNameColumn, kHexColumn, kBinColumn}) {
    list->resizeColumnToContents(column);
    automatic_columns_ |= 1u << column;
  }
}

void MainWindow::ShowStatus(std::optional<StatusMessage> message) {
  session_.status().set_message(message);
  RenderStatus();
}

void MainWindow::SetUpTraceSplitter() {
  QWidget* table = GetItem(kIdValueTable);
  if (table == nullptr || trace_pane_ == nullptr) return;
  // The value table and the trace pane share the table's place; the user moves the divider,
  // and both grow with the window.
  trace_splitter_ = new QSplitter(Qt::Vertical, window());
  trace_splitter_->setGeometry(table->geometry());
  trace_splitter_->setChildrenCollapsible(false);
  trace_splitter_->addWidget(table);
  trace_splitter_->addWidget(trace_pane_);
  trace_splitter_->setStretchFactor(0, 1);
  trace_splitter_->setStretchFactor(1, 1);
  trace_splitter_->show();
  table_anchor_.Attach(trace_splitter_, ui::kAnchorStretchWidth | ui::kAnchorStretchHeight);
}

void MainWindow::GrowForTracePane(int missing) {
  QWidget* top = window();
  const QScreen* screen = top->screen();
  if (missing <= 0 || screen == nullptr || top->isMaximized() || top->isFullScreen()) return;
  // The splitter shares the growth between table and pane.
  const QRect available = screen->availableGeometry();
  const QRect frame = top->frameGeometry();
  const int grow = std::min(missing, available.height() - frame.height());
  if (grow <= 0) return;
  top->resize(top->width(), top->height() + grow);
  // A window that would reach below the screen moves up as far as it must.
  const int below = frame.bottom() + grow - available.bottom();
  if (below > 0) top->move(frame.left(), std::max(available.top(), frame.top() - below));
}

void MainWindow::ShowTracePane(bool shown) {
  if (trace_pane_ == nullptr || trace_splitter_ == nullptr || shown == !trace_pane_->isHidden()) return;
  constexpr int kMinimumHeight = 80;
  // The value table keeps room for its header and a few rows.
  constexpr int kTableKeeps = 160;
  const int total = trace_splitter_->height() - trace_splitter_->handleWidth();
  if (shown) {
    trace_pane_->setMinimumHeight(kMinimumHeight);
    const int stored = std::max(static_cast<int>(session_.settings().trace_pane_height), kMinimumHeight);
    trace_pane_->show();
    // Half the place each where the stored height would leave the table too little.
    const int height = total - stored >= kTableKeeps ? stored : std::max(kMinimumHeight, total / 2);
    trace_splitter_->setSizes({std::max(total - height, 0), height});
    // What table and pane still lack, the window grows by where the screen has room.
    GrowForTracePane(kTableKeeps + stored - total);
  } else {
    session_.settings().trace_pane_height = static_cast<std::uint32_t>(trace_pane_->height());
    trace_pane_->hide();
  }
  toolbar_.SetButtonState(kCommandTrace, ui::kButtonEnabled | (shown ? ui::kButtonChecked : 0));
}

void MainWindow::ShowRequestTexts(const RequestTexts& texts) {
  int preset = -1;
  // A text found among the presets selects that item; another one is put into the box as it
  // stands.
  if (!texts.service.IsEmpty() && service_box_.FindString(texts.service.view(), false, -1, &preset)) {
    service_box_.Select(preset);
  } else {
    service_box_.SetText(texts.service.view());
  }
  SetItemText(kIdClass, texts.class_text.view());
  SetItemText(kIdInstance, texts.instance.view());
  SetItemText(kIdAttribute, texts.attribute.view());
  SetItemText(kIdTag, texts.tag.view());
  SetItemText(kIdCount, texts.count.view());
}

void MainWindow::ReadRequestTexts(RequestTexts& texts) {
  service_box_.GetText(&texts.service);
  GetItemText(kIdClass, &texts.class_text);
  GetItemText(kIdInstance, &texts.instance);
  GetItemText(kIdAttribute, &texts.attribute);
  GetItemText(kIdTag, &texts.tag);
  GetItemText(kIdCount, &texts.count);
}

RequestFields MainWindow::ReadRequestFields() {
  RequestFields fields;
  ReadRequestTexts(fields);
  fields.device = SelectedDeviceKey(device_box_);
  fields.epath_form = EPathForm();
  return fields;
}

void MainWindow::HandRequestFields() {
  if (shut_down_) return;
  session_.fields().Hand(ReadRequestFields());
}

// --- options, saving and logging ---

void MainWindow::OpenOptions(const std::function<void(OptionsDialog&)>& prepare) {
  ViewerOptionValues values = session_.options().Snapshot();
  OptionsDialog dialog(values, texts(), options_.interfaces);
  if (prepare) prepare(dialog);
  if (dialog.Run(window()) != ui::kIdOk) return;
  // Takes effect with the next refresh, edit and search; a choice made here is the user's own
  // and is kept even in a run that started with another address or byte order.
  session_.options().Choose(values);
  ApplyDeviceReach();  // the default messaging may have changed
}

}  // namespace quillmar
