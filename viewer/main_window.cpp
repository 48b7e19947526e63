// Main window: start and shutdown, device search, toolbar commands and completion messages.
#include "viewer/main_window.h"

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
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
#include "viewer/main_window_feedback.h"
#include "viewer/main_window_layout.h"
#include "viewer/options_dialog.h"

namespace quillmar {

// The worker numbers its completion messages from the first message the window layer leaves free.
static_assert(kWorkerMessageBase == ui::kMsgApp);

namespace {

constexpr std::u16string_view kWindowTitle = u"Quillmar - EtherNet/IP Viewer";

// Images of the toolbar, in this order.
constexpr int kToolbarIcons[] = {107, 122, 117, 129, 108, 106, 131, 124, 123};
constexpr int kImageOptions = 0, kImageSearch = 1, kImageSave = 2, kImageLog = 3, kImagePolling = 4,
              kImageStop = 5, kImageReadOnce = 6, kImageImportEds = 7, kImageAddDevice = 8;

bool AskHostByDialog(QWidget* owner, const QString& title, const QString& prompt, QString* text) {
  bool ok = false;
  const QString typed = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, *text, &ok);
  if (ok) *text = typed;
  return ok;
}

bool ChooseItemByDialog(QWidget* owner, const QString& title, const QString& prompt, const QStringList& items,
                        int* chosen) {
  bool ok = false;
  const QString item = QInputDialog::getItem(owner, title, prompt, items, 0, false, &ok);
  if (ok) *chosen = static_cast<int>(items.indexOf(item));
  return ok && *chosen >= 0;
}

// The text a device added by hand is shown and kept with.
WideString HostText(const HostAndPort& host) {
  return WideString(DecodeUtf8(host.host + ":" + std::to_string(host.port)));
}

// The device box keeps each found device's key as the owner value of its item; the items
// that only say "searching" or "none found" have none, which reads as key 0.
void* DeviceItemOwner(DeviceKey key) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(key)); }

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

  if (options_.language) texts_.SetLanguage(*options_.language);

  status_icons_.Attach(qobject_cast<QLabel*>(GetItem(kIdStatusErrorIcon)),
                       qobject_cast<QLabel*>(GetItem(kIdStatusNormalIcon)));
  SetItemText(kIdStatusText, u"");

  settings_store_.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey);
  settings_.Load(settings_store_, 8 * kValueColumnCount, 8 * kValueColumnCountBeforeMeaning);
  if (settings_.data_view.size() == 8 * kValueColumnCountBeforeMeaning) {
    // A layout from before the Meaning column: kept, with the new column after it.
    const int meaning_width = kValueColumns[kMeaningColumn].default_width;
    settings_.data_view = ui::WidenColumnLayout(settings_.data_view, kValueColumnCountBeforeMeaning,
                                                std::span(&meaning_width, 1));
  }
  flags_ = settings_.flags;
  keep_connection_ = settings_.keep_connection != 0;
  combine_reads_ = settings_.combine_reads != 0;
  if ((flags_ & kFlagStartPolling) || options_.start_polling) polling_.set_pending_start(true);
  polling_.set_period(settings_.refresh_milliseconds);
  polling_period_ = settings_.refresh_milliseconds;

  if (options_.request_preset) {
    const RequestPreset& preset = *options_.request_preset;
    flags_ = preset.epath_form ? (flags_ | kFlagEPathForm) : (flags_ & ~kFlagEPathForm);
    settings_.request = preset.texts;
  }
  CheckRadio(kIdEPathForm, kIdTagForm, (flags_ & kFlagEPathForm) ? kIdEPathForm : kIdTagForm);

  device_box_.Attach(qobject_cast<QComboBox*>(GetItem(kIdDevice)), 0, 0, 0);
  service_box_.Attach(qobject_cast<QComboBox*>(GetItem(kIdService)), 0, 0, 0);
  service_box_.AddItem(ServiceName(cip::kGetAttributeAll).view(), nullptr, kServicePresetIcon, nullptr);
  service_box_.AddItem(ServiceName(cip::kGetAttributeSingle).view(), nullptr, kServicePresetIcon, nullptr);
  ShowRequestTexts(settings_.request);
  {
    std::lock_guard lock(broadcast_lock_);
    broadcast_address_ = options_.broadcast_override ? *options_.broadcast_override : settings_.broadcast_address;
    search_range_ = settings_.search_range;
  }
  {
    std::lock_guard lock(added_lock_);
    added_devices_ = ReadAddedDevices(EncodeUtf8(settings_.added_devices.view()), cip::kEtherNetIpPort);
  }

  value_list_.Attach(qobject_cast<QTreeView*>(GetItem(kIdValueTable)), ui::kListOwnEditors | ui::kListColumnMenu);
  table_.Attach(value_list_, texts_);
  eds_library_.Load(EdsLibrary::DefaultFolder().view());
  const EPathByteOrder stored_order =
      settings_.epath_cip_order ? EPathByteOrder::kCip : EPathByteOrder::kMostSignificantFirst;
  epath_byte_order_ = options_.epath_byte_order.value_or(stored_order);
  table_.set_epath_byte_order(epath_byte_order_);
  if (!settings_.data_view.empty()) value_list_.RestoreColumns(settings_.data_view);
  // Without widths of the user's own, the first answer decides the widths of a few columns.
  fit_columns_to_first_answer_ = settings_.data_view.empty();
  if (value_list_.list()) value_list_.list()->setSelectionMode(QAbstractItemView::SingleSelection);

  size_grip_.Attach(window());
  // The window's own font: a font chosen to fill the label would come out smaller than the
  // rest of the window's texts.
  link_.Attach(qobject_cast<QLabel*>(GetItem(kIdLink)), options_.link_text, options_.link_url, ui::kHandCursorId,
               ui::kLinkParentFont | ui::kLinkThemedBackground);
  SetUpToolbar();
  SetControlTexts();
  event_watch_ = MakeWindowEventWatch(window(), [this] { OnUserAction(); });
  SetUpKeysAndMenu();
  WatchColumnWidths();

  SetMinimumSize(520, 250, ui::kUnitDialog);
  table_anchor_.Attach(GetItem(kIdValueTable), ui::kAnchorStretchWidth | ui::kAnchorStretchHeight);
  info_anchor_.Attach(GetItem(kIdDeviceInfo), ui::kAnchorStretchWidth);
  if (!settings_.placement.IsEmpty()) RestorePlacement(settings_.placement.view(), 0);

  // The worker object: aliases, the access library, then the worker thread.
  aliases_.LoadAliases(options_.alias_file.IsEmpty() ? AliasStore::DefaultFilePath().view()
                                                     : options_.alias_file.view());
  // The vendor list host is a setting of its own, empty unless set: then nothing is downloaded.
  library_.SetVendorListSource(VendorListSource::FromSettings(settings_store_));
  library_.Load(options_.library_folder.IsEmpty() ? AccessLibraryFolder(ExecutableFolder().view()).view()
                                                 : options_.library_folder.view());
  WorkerContext context;
  context.library = &library_;
  context.request = &request_;
  context.read_fields = [this] { return ReadRequestFields(); };
  context.broadcast_address = [this] { return BroadcastAddress(); };
  context.keep_connection = [this] { return keep_connection_.load(); };
  context.combine_reads = [this] { return combine_reads_.load(); };
  context.keep_across_cycles = [this] {
    return polling_now_.load() && KeptConnection::KeepsAcross(polling_period_);
  };
  context.discovery_port = options_.discovery_port;
  context.search_range = [this] { return SearchRange(); };
  context.added_devices = [this] { return added_devices(); };
  context.search_stop_requested = [this] { return search_stop_.load(); };
  std::shared_ptr<ui::MessagePort> port = this->port();
  context.post = [port](unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
    port->Post(message, wparam, lparam);
  };
  // The trace runs while the program does, into a ring of bounded size; the pane shows it.
  library_.SetTraceCallback(&PacketTraceRing::OnRecord, &trace_ring_);
  trace_pane_ = new TracePane(window(), trace_ring_, texts_, options_.file_dialog);
  trace_pane_->hide();
  if (settings_.trace_pane) ShowTracePane(true);
  auto* trace_key = new QShortcut(QKeySequence(Qt::Key_F8), window());
  QObject::connect(trace_key, &QShortcut::activated, window(),
                   [this] { DoCommand(kCommandTrace, ui::kNotifyClicked); });
  worker_ = std::make_unique<PollingWorker>(std::move(context));
  worker_->Start();

  StartSearch();

  // The check runs only at start, so the options' check box takes effect at the next one.
  // It keeps its time stamp in the settings, which a run that stores nothing leaves alone.
  if ((flags_ & kFlagCheckUpdates) && options_.store_settings) {
    update_prompt_ = std::make_unique<UpdatePrompt>(window(), port);
    update_checker_.Start(ProgramUpdateCheck::Settings(settings_store_, options_.update_check), *update_prompt_);
  }
}

void MainWindow::SetUpToolbar() {
  toolbar_.Create(window(), ui::kToolbarFitHeight, 24, 24);
  for (int icon : kToolbarIcons) toolbar_.AddIcon(icon);
  WideString text;
  toolbar_.AddButton(kImageOptions, kCommandOptions, 0, texts_.LoadResourceText(kTextOptions, &text), ui::kButtonPlain);
  toolbar_.AddButton(0, 0, 0, nullptr, ui::kButtonSeparator);
  toolbar_.AddButton(kImageSearch, kCommandSearch, 0, texts_.LoadResourceText(kTextSearchDevices, &text),
                     ui::kButtonPlain);
  toolbar_.AddButton(kImageAddDevice, kCommandAddDevice, 0, texts_.LoadResourceText(kTextAddDevice, &text),
                     ui::kButtonPlain);
  toolbar_.AddButton(kImageSave, kCommandSaveValues, 0, texts_.LoadResourceText(kTextSaveValues, &text),
                     ui::kButtonPlain);
  toolbar_.AddButton(kImageLog, kCommandLog, 0, texts_.LoadResourceText(kTextWriteLog, &text), ui::kButtonPlain);
  toolbar_.AddButton(0, 0, 0, nullptr, ui::kButtonSeparator);
  toolbar_.AddButton(kImagePolling, kCommandPolling, 0, texts_.LoadResourceText(kTextPolling, &text),
                     ui::kButtonShowText);
  toolbar_.AddButton(kImageImportEds, kCommandImportEds, 0, texts_.LoadResourceText(kTextImportEds, &text),
                     ui::kButtonPlain);
  toolbar_.AddButton(kImageReadOnce, kCommandReadOnce, 0, texts_.LoadResourceText(kTextReadOnce, &text),
                     ui::kButtonShowText);
  toolbar_.AddButton(0, 0, 0, nullptr, ui::kButtonSeparator);
  toolbar_.AddButton(kImageLog, kCommandTrace, 0, texts_.LoadResourceText(kTextTracePane, &text),
                     ui::kButtonShowText);
  toolbar_.AddButton(kImagePolling, kCommandIoConnection, 0,
                     texts_.LoadResourceText(kTextIoConnectionMenu, &text), ui::kButtonShowText);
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
  polling_.Stop();
  // No command may start while the worker finishes; the window still repaints.
  window()->setEnabled(false);
  // A read in flight would wait for a silent device up to its time-out: the library ends it at
  // once where it can. Where it cannot, the window says so and goes after a second in any
  // case; the program ends once the read has.
  const bool abandoned = library_.AbandonCallsInFlight();
  if (!abandoned) SetItemText(kIdStatusText, Text(kTextClosingWaits));
  QWidget* closing = window();
  QTimer::singleShot(1000, closing, [closing] { closing->hide(); });
  // The worker ends after its current entry, which now fails at once (or at its time-out).
  if (worker_) worker_->Stop();
  library_.Unload();
  if (options_.store_settings) {
    aliases_.SaveAliases(options_.alias_file.IsEmpty() ? AliasStore::DefaultFilePath().view()
                                                       : options_.alias_file.view());
  }
  request_.FreeEntries();

  settings_.flags = flags_;
  settings_.keep_connection = keep_connection_ ? 1 : 0;
  if (trace_pane_ != nullptr) {
    settings_.trace_pane = trace_pane_->isHidden() ? 0 : 1;
    if (!trace_pane_->isHidden())
      settings_.trace_pane_height = static_cast<std::uint32_t>(trace_pane_->height());
  }
  settings_.combine_reads = combine_reads_ ? 1 : 0;
  ReadRequestTexts(settings_.request);
  settings_.refresh_milliseconds = polling_.period();
  if (!options_.epath_byte_order) settings_.epath_cip_order = epath_byte_order_ == EPathByteOrder::kCip ? 1 : 0;
  if (!options_.broadcast_override) {
    std::lock_guard lock(broadcast_lock_);
    settings_.broadcast_address = broadcast_address_;
  }
  {
    std::lock_guard lock(broadcast_lock_);
    settings_.search_range = search_range_;
  }
  settings_.added_devices = WideString(DecodeUtf8(AddedDevicesText(added_devices())));
  SavePlacement(&settings_.placement, nullptr, 0);
  value_list_.SaveColumns(&settings_.data_view);
  if (options_.store_settings) settings_.Save(settings_store_);
  settings_store_.Close();
  // An open update question answers No; a download still running is cut short.
  update_checker_.Stop();
  // The controls go with the window; nothing of ours may still watch them then.
  value_list_.Detach();
  link_.Detach();
  device_box_.Detach();
  service_box_.Detach();
  // Once more, as the shutdown order has it: with the worker stopped nothing can have
  // rebuilt the entries since the first call, so this only makes sure they are gone.
  request_.FreeEntries();
}

int MainWindow::OnCommand(int id, int code) {
  switch (id) {
    case kIdEPathForm:
    case kIdTagForm:
      if (code != ui::kNotifyClicked) return 0;
      flags_ = IsItemChecked(kIdEPathForm) ? (flags_ | kFlagEPathForm) : (flags_ & ~kFlagEPathForm);
      EnableControls(true);
      return 1;
    case kIdDevice:
      if (code == ui::kNotifySelChange) ShowDeviceInfo();
      return 1;
    case kCommandPolling:
      // While a range search runs, the button is its Stop.
      if (searching_ && range_search_) {
        search_stop_ = true;
        return 1;
      }
      polling_.TogglePolling();
      return 1;
    case kCommandAddDevice:
      AddDevice();
      return 1;
    case kCommandRemoveDevice:
      RemoveDevice();
      return 1;
    case kCommandReadOnce:
      polling_.RequestRead();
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
    case kCommandIoConnection:
      OpenIoConnection(SelectedDeviceKey(device_box_));
      return 1;
    default:
      return Dialog::OnCommand(id, code);
  }
}

ui::MessageLong MainWindow::OnMessage(unsigned message, ui::MessageParam wparam, ui::MessageLong lparam) {
  // Answers still arriving while the window closes change nothing any more.
  if (shut_down_ &&
      (message == kMsgDiscoveryDone || message == kMsgReadDone || message == kMsgWriteDone ||
       message == kMsgReadProgress || message == kMsgSearchProgress || message == kMsgAddDeviceDone)) {
    return 0;
  }
  switch (message) {
    case ui::kMsgTimer:
      if (wparam == kRefreshTimer) polling_.OnTimer();
      if (wparam == kRefusalTimer) ExpireRefusal();
      if (wparam == kOverdueTimer) CheckOverdue();
      return 0;
    case ui::kMsgSize:
      table_anchor_.OnSize(ui::LowWord(lparam), ui::HighWord(lparam));
      if (trace_pane_ != nullptr && !trace_pane_->isHidden()) {
        trace_anchor_.OnSize(ui::LowWord(lparam), ui::HighWord(lparam));
      }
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
    case kMsgAddDeviceDone:
      AddDeviceDone(static_cast<DeviceKey>(wparam), static_cast<AddDeviceOutcome>(lparam));
      return 0;
    case kMsgReadDone:
      EndReadProgress();
      polling_.OnReadDone();
      return 0;
    case kMsgReadProgress:
      ShowReadProgress(static_cast<std::uint32_t>(wparam), static_cast<std::uint32_t>(lparam));
      return 0;
    case kMsgWriteDone: {
      last_write_row_ = static_cast<std::uint32_t>(wparam);
      polling_.OnWriteDone(static_cast<WriteOutcome>(lparam));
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
  toolbar_.SetButtonText(kCommandReadOnce, texts_.LoadResourceText(kTextReadOnce, &text));
  ShowPollingState(polling_.polling());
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
  search_notice_.Clear();
  device_notice_.Clear();
  device_box_.RemoveAll();
  SetItemText(kIdDeviceInfo, u"");
  int index = -1;
  device_box_.AddItem(Text(kTextSearching), nullptr, kDeviceIcon, &index);
  device_box_.Select(index);
  searching_ = true;
  range_search_ = ParseAddressRange(EncodeUtf8(SearchRange().view())).range.has_value();
  search_stop_ = false;
  range_asked_ = 0;
  range_total_ = 0;
  if (range_search_) {
    // The search may take a while: the Stop button ends it.
    WideString text;
    toolbar_.SetButtonImageAndText(kCommandPolling, kImageStop, texts_.LoadResourceText(kTextStop, &text));
  }
  PostCommand(CommandKind::kDiscover, nullptr);
}

bool MainWindow::FillDeviceBox(DeviceKey select) {
  device_box_.RemoveAll();
  std::uint64_t first_key = 0;
  {
    std::lock_guard lock(library_.devices().mutex());
    for (std::size_t i = 0; i < library_.devices().Count(); ++i) {
      const DeviceIdentity* record = library_.devices().At(i);
      WideString text;
      text.Format(u"%s - %s", record->product_name, record->address);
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
  if (const std::size_t left_out = library_.devices().LeftOut(); left_out != 0) {
    search_notice_ = texts_.FormatText(kTextDevicesLeftOut, static_cast<unsigned>(left_out));
    RenderStatus();
  }
  ShowDeviceInfo();
  EnableControls(true);
  return true;
}

void MainWindow::SearchDone() {
  searching_ = false;
  const bool stopped = range_search_ && search_stop_.load();
  if (range_search_) {
    progress_notice_.Clear();
    ShowPollingState(polling_.polling());
  }
  if (stopped) {
    search_notice_ =
        texts_.FormatText(kTextRangeStopped, GroupedNumber(range_asked_), GroupedNumber(range_total_));
  }
  if (FillDeviceBox(0)) {
    RenderStatus();
    polling_.OnSearchFound(true);
    return;
  }
  int index = -1;
  device_box_.AddItem(Text(kTextNoDevice), nullptr, kDeviceIcon, &index);
  device_box_.Select(index);
  if (stopped) {
    // The notice already says that the search did not ask every address.
  } else if (range_search_ && !library_.OffersUnicastSearch()) {
    texts_.LoadResourceText(kTextUnicastNotOffered, &search_notice_);
  } else if (range_search_) {
    search_notice_ = texts_.FormatText(kTextNoDeviceInRange, SearchRange());
  } else {
    const WideString address = BroadcastAddress();
    const WideString place = SearchPlaceText(address);
    search_notice_ = texts_.FormatText(kTextNoDeviceOn, address, place);
  }
  RenderStatus();
}

void MainWindow::ShowSearchProgress(std::uint32_t asked, std::uint32_t total) {
  if (!searching_) return;
  range_asked_ = asked;
  range_total_ = total;
  progress_notice_ = texts_.FormatText(kTextSearchingRange, GroupedNumber(asked), GroupedNumber(total));
  RenderStatus();
}

// --- devices added by hand ---

std::vector<HostAndPort> MainWindow::added_devices() const {
  std::lock_guard lock(added_lock_);
  return added_devices_;
}

void MainWindow::AddDevice() {
  const auto ask = options_.ask_host ? options_.ask_host : AskHostByDialog;
  QString typed;
  if (!ask(window(), ToQString(Text(kTextAddDeviceTitle)), ToQString(Text(kTextAddDevicePrompt)), &typed))
    return;
  const WideString text = FromQString(typed.trimmed());
  const auto host = ParseHostAndPort(EncodeUtf8(text.view()), cip::kEtherNetIpPort);
  device_notice_error_ = true;
  if (!host) {
    device_notice_ = texts_.FormatText(kTextHostUnknown, text);
  } else if (!library_.OffersUnicastSearch()) {
    texts_.LoadResourceText(kTextUnicastNotOffered, &device_notice_);
  } else if (worker_ && worker_->PostAddDevice(*host)) {
    pending_add_ = host;
    device_notice_error_ = false;
    device_notice_ = texts_.FormatText(kTextAskingHost, HostText(*host));
  }
  RenderStatus();
}

void MainWindow::AddDeviceDone(DeviceKey key, AddDeviceOutcome outcome) {
  if (!pending_add_) return;
  const HostAndPort host = *pending_add_;
  pending_add_.reset();
  const WideString shown = HostText(host);
  device_notice_error_ = outcome != AddDeviceOutcome::kAdded;
  switch (outcome) {
    case AddDeviceOutcome::kAdded: {
      {
        std::lock_guard lock(added_lock_);
        const bool known = std::any_of(
            added_devices_.begin(), added_devices_.end(),
            [&](const HostAndPort& added) { return added.host == host.host && added.port == host.port; });
        if (!known && added_devices_.size() < kMaxAddedDevices) added_devices_.push_back(host);
      }
      WideString name;
      {
        std::lock_guard lock(library_.devices().mutex());
        if (const DeviceIdentity* record = library_.devices().Find(key)) {
          name.Format(u"%s - %s", record->product_name, record->address);
        }
      }
      // A search still under way fills the box when it ends, with this device among the others.
      if (!searching_) {
        FillDeviceBox(key);
        search_notice_.Clear();
        polling_.OnSearchFound(true);
      }
      device_notice_ = texts_.FormatText(kTextHostAdded, shown, name);
      break;
    }
    case AddDeviceOutcome::kSilent:
      device_notice_ = texts_.FormatText(kTextHostSilent, shown);
      break;
    case AddDeviceOutcome::kUnknownHost:
      device_notice_ = texts_.FormatText(kTextHostUnknown, shown);
      break;
    case AddDeviceOutcome::kNotOffered:
      texts_.LoadResourceText(kTextUnicastNotOffered, &device_notice_);
      break;
  }
  RenderStatus();
}

void MainWindow::RemoveDevice() {
  const std::vector<HostAndPort> added = added_devices();
  if (added.empty()) return;
  QStringList items;
  for (const HostAndPort& host : added) items << ToQString(HostText(host).view());
  const auto choose = options_.choose_item ? options_.choose_item : ChooseItemByDialog;
  int chosen = -1;
  if (!choose(window(), ToQString(Text(kTextRemoveDeviceTitle)), ToQString(Text(kTextRemoveDevicePrompt)),
              items, &chosen) ||
      chosen < 0 || static_cast<std::size_t>(chosen) >= added.size()) {
    return;
  }
  {
    std::lock_guard lock(added_lock_);
    std::erase_if(added_devices_, [&](const HostAndPort& host) {
      return host.host == added[chosen].host && host.port == added[chosen].port;
    });
  }
  device_notice_error_ = false;
  device_notice_ = texts_.FormatText(kTextDeviceForgotten, HostText(added[chosen]));
  RenderStatus();
}

void MainWindow::ShowDeviceMenu(const QPoint& at) {
  QWidget* box = GetItem(kIdDevice);
  if (box == nullptr) return;
  QMenu menu(box);
  QAction* add = menu.addAction(ToQString(Text(kTextAddDevice)));
  QAction* remove = menu.addAction(ToQString(Text(kTextRemoveDevice)));
  remove->setEnabled(!added_devices().empty());
  QAction* chosen = menu.exec(box->mapToGlobal(at));
  if (chosen == add) DoCommand(kCommandAddDevice, ui::kNotifyClicked);
  if (chosen == remove) DoCommand(kCommandRemoveDevice, ui::kNotifyClicked);
}

void MainWindow::ShowDeviceInfo() {
  const DeviceKey key = SelectedDeviceKey(device_box_);
  WideString info;
  {
    std::lock_guard lock(library_.devices().mutex());
    if (const DeviceIdentity* record = key ? library_.devices().Find(key) : nullptr) {
      WideString vendor;
      library_.vendors().VendorText(record->vendor_id, vendor);
      info = texts_.FormatText(kTextDeviceInfo, static_cast<unsigned>(record->status),
                               static_cast<unsigned>(record->revision_major),
                               static_cast<unsigned>(record->revision_minor), vendor,
                               static_cast<unsigned>(record->device_type),
                               static_cast<unsigned>(record->product_code),
                               static_cast<unsigned>(record->serial_number));
    }
  }
  SetItemText(kIdDeviceInfo, info.view());
  ApplyDeviceEds();
}

void MainWindow::ApplyDeviceEds() {
  const DeviceKey key = SelectedDeviceKey(device_box_);
  std::shared_ptr<const EdsMeanings> meanings;
  {
    std::lock_guard lock(library_.devices().mutex());
    if (const DeviceIdentity* record = key ? library_.devices().Find(key) : nullptr) {
      meanings = eds_library_.Find(record->vendor_id, record->product_code, record->revision_major);
    }
  }
  table_.SetMeanings(std::move(meanings));
}

void MainWindow::ImportEds() {
  WideString filter, path;
  texts_.LoadResourceText(kTextEdsFileFilter, &filter);
  // The classic filter form: "description|pattern||".
  WideString classic;
  classic.Format(u"%s|*.eds||", filter);
  int filter_index = 1;
  const ui::FileDialogRequest request{.filter = classic.view(), .flags = 0};
  if (!options_.file_dialog(window(), request, &path, &filter_index)) return;
  const WideString name = WideString(FromQString(QFileInfo(ToQString(path.view())).fileName()));
  const bool imported = eds_library_.Import(path.view(), EdsLibrary::DefaultFolder().view());
  SetItemText(kIdStatusText, texts_.FormatText(imported ? kTextEdsImported : kTextEdsUnreadable, name));
  if (imported) ApplyDeviceEds();
}

void MainWindow::EnableControls(bool on) {
  const bool epath = (flags_ & kFlagEPathForm) != 0;
  for (int id : {kIdDevice, kIdEPathForm, kIdTagForm, kIdValueTable}) EnableItem(id, on);
  for (int id : {kIdService, kIdClass, kIdInstance, kIdAttribute}) EnableItem(id, on && epath);
  for (int id : {kIdTag, kIdCount}) EnableItem(id, on && !epath);
  // Read Once needs a device; off while a search runs or when it found none.
  const bool device = on && SelectedDeviceKey(device_box_) != 0;
  toolbar_.SetButtonState(kCommandReadOnce, device ? ui::kButtonEnabled : ui::kButtonIndeterminate);
}

// --- polling host ---

int MainWindow::PostCommand(CommandKind kind, const PendingWrite* write) {
  if (!worker_) return 0;
  const int posted = worker_->Post(kind, write ? std::optional<PendingWrite>(*write) : std::nullopt);
  if (posted && kind == CommandKind::kRead) {
    // A cycle queued behind a write starts later; the position tells when it moves.
    cycle_next_entry_ = UINT32_MAX;
    cycle_moved_ = std::chrono::steady_clock::now();
    SetTimer(kOverdueTimer, kAnswerOverdueMilliseconds / 4);
  }
  return posted;
}

void MainWindow::ArmRefreshTimer(std::uint32_t milliseconds) {
  SetTimer(kRefreshTimer, static_cast<int>(std::min<std::uint32_t>(milliseconds, INT_MAX)));
}

void MainWindow::KillRefreshTimer() { KillTimer(kRefreshTimer); }

void MainWindow::ShowPollingState(bool polling) {
  // The session kept from cycle to cycle goes when polling stops.
  if (polling_now_.exchange(polling) && !polling) PostCommand(CommandKind::kCloseConnection, nullptr);
  WideString text;
  toolbar_.SetButtonImageAndText(kCommandPolling, polling ? kImageStop : kImagePolling,
                                 texts_.LoadResourceText(polling ? kTextStop : kTextPolling, &text));
  toolbar_.SetButtonState(kCommandSaveValues, polling ? ui::kButtonIndeterminate : ui::kButtonEnabled);
}

bool MainWindow::IsCellEditorOpen() { return value_list_.IsEditing() != 0; }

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
  for (int column : {kNameColumn, kHexColumn, kBinColumn}) list->resizeColumnToContents(column);
}

void MainWindow::ShowStatus(std::optional<StatusMessage> message) {
  last_message_ = message;
  RenderStatus();
}

void MainWindow::ShowTracePane(bool shown) {
  QWidget* table = GetItem(kIdValueTable);
  if (trace_pane_ == nullptr || table == nullptr || shown == !trace_pane_->isHidden()) return;
  constexpr int kMinimumHeight = 80;
  constexpr int kTableKeeps = 60;  // the value table keeps room for its header and a row or two
  constexpr int kGap = 4;
  QRect area = table->geometry();
  if (shown) {
    const int available = area.height() - kTableKeeps - kGap;
    if (available < kMinimumHeight) return;
    const int height = std::clamp(static_cast<int>(settings_.trace_pane_height), kMinimumHeight, available);
    table->setGeometry(area.x(), area.y(), area.width(), area.height() - height - kGap);
    trace_pane_->setGeometry(area.x(), area.bottom() + 1 - height, area.width(), height);
    trace_pane_->show();
    trace_anchor_.Attach(trace_pane_, ui::kAnchorStretchWidth | ui::kAnchorMoveDown);
  } else {
    settings_.trace_pane_height = static_cast<std::uint32_t>(trace_pane_->height());
    table->setGeometry(area.x(), area.y(), area.width(), trace_pane_->geometry().bottom() + 1 - area.y());
    trace_pane_->hide();
  }
  // The table's anchor takes its new place, so that it keeps stretching with the window.
  table_anchor_.Attach(table, ui::kAnchorStretchWidth | ui::kAnchorStretchHeight);
  toolbar_.SetButtonState(kCommandTrace, ui::kButtonEnabled | (shown ? ui::kButtonChecked : 0));
}

WideString MainWindow::FailedWriteReason() {
  WideString text;
  std::lock_guard lock(request_.lock());
  if (last_write_row_ >= request_.entry_count()) return text;
  const AddressEntry& entry = request_.entry(last_write_row_);
  if (entry.read_status == 1) return text;
  text = OutcomeText(entry.outcome, texts_);
  return text;
}

void MainWindow::ShowRequestTexts(const RequestTexts& texts) {
  int preset = -1;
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

std::optional<RequestFields> MainWindow::ReadRequestFields() {
  RequestFields fields;
  ui::MessageLong result = 0;
  const bool answered = CallOnWindowThread(
      [&]() -> ui::MessageLong {
        if (shut_down_ && !value_list_.list()) return 0;
        ReadRequestTexts(fields);
        fields.device = SelectedDeviceKey(device_box_);
        fields.epath_form = (flags_ & kFlagEPathForm) != 0;
        CheckRequestFields(fields);
        return 1;
      },
      &result);
  if (!answered || result != 1) return std::nullopt;
  return fields;
}

WideString MainWindow::BroadcastAddress() const {
  std::lock_guard lock(broadcast_lock_);
  return broadcast_address_;
}

WideString MainWindow::SearchRange() const {
  std::lock_guard lock(broadcast_lock_);
  return search_range_;
}

// --- options, saving and logging ---

void MainWindow::OpenOptions(const std::function<void(OptionsDialog&)>& prepare) {
  OptionsValues values;
  values.flags = flags_;
  values.broadcast_address = BroadcastAddress();
  values.refresh_milliseconds = polling_.period();
  values.epath_cip_order = epath_byte_order_ == EPathByteOrder::kCip;
  values.keep_connection = keep_connection_;
  values.combine_reads = combine_reads_;
  values.search_range = SearchRange();
  OptionsDialog dialog(values, texts_, options_.interfaces);
  if (prepare) prepare(dialog);
  if (dialog.Run(window()) != ui::kIdOk) return;
  flags_ = values.flags;
  keep_connection_ = values.keep_connection;
  combine_reads_ = values.combine_reads;
  polling_.set_period(values.refresh_milliseconds);
  polling_period_ = values.refresh_milliseconds;
  // Takes effect with the next refresh and edit; a choice made here is the user's own and is
  // kept even in a run that started with another order.
  epath_byte_order_ = values.epath_cip_order ? EPathByteOrder::kCip : EPathByteOrder::kMostSignificantFirst;
  table_.set_epath_byte_order(epath_byte_order_);
  options_.epath_byte_order.reset();
  std::lock_guard lock(broadcast_lock_);
  broadcast_address_ = values.broadcast_address;
  search_range_ = values.search_range;
  // A choice made in the dialog is the user's own: it is kept even in a run that
  // started with another address.
  options_.broadcast_override.reset();
}

void MainWindow::SaveValues() {
  WideString filter, title;
  texts_.LoadResourceText(kTextSaveFilter, &filter);
  texts_.LoadResourceText(kTextSaveTitle, &title);
  WideString path(u"Values");
  int filter_index = 1;
  const ui::FileDialogRequest request{
      .filter = filter.view(), .title = title.view(), .flags = kFileDialogSave, .default_extension = u"csv"};
  if (!options_.file_dialog(window(), request, &path, &filter_index)) return;
  const ValueRowSource rows = [this](std::size_t row) { return table_.RowTexts(row); };
  // A name typed with its extension decides the format; the filter only for a name without one.
  const std::u16string_view typed = path.view();
  const auto ends_with = [typed](std::u16string_view extension) {
    if (typed.size() < extension.size()) return false;
    const std::u16string_view tail = typed.substr(typed.size() - extension.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
      const char16_t c = tail[i] >= u'A' && tail[i] <= u'Z' ? static_cast<char16_t>(tail[i] + 32) : tail[i];
      if (c != extension[i]) return false;
    }
    return true;
  };
  const bool xml = ends_with(u".xml") || (!ends_with(u".csv") && filter_index == 2);
  if (xml) {
    SaveValuesXml(path.view(), rows);
  } else {
    SaveValuesCsv(path.view(), rows);
  }
}

void MainWindow::ToggleLog() {
  if (!log_.IsOn()) {
    WideString filter, title;
    texts_.LoadResourceText(kTextLogFilter, &filter);
    texts_.LoadResourceText(kTextLogTitle, &title);
    WideString path(u"Log.csv");
    int filter_index = 1;
    const ui::FileDialogRequest request{
        .filter = filter.view(), .title = title.view(), .flags = kFileDialogSave};
    if (!options_.file_dialog(window(), request, &path, &filter_index)) {
      // The button toggles itself on a click; it shows the log's real state.
      toolbar_.SetButtonState(kCommandLog, ui::kButtonEnabled);
      return;
    }
    log_.Start(path.view());
    toolbar_.SetButtonState(kCommandLog, ui::kButtonEnabled | ui::kButtonPressed);
  } else {
    log_.Stop();
    toolbar_.SetButtonState(kCommandLog, ui::kButtonEnabled);
  }
}

}  // namespace quillmar
