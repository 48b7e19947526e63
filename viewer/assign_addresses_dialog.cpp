// Laying out "Assign addresses...", running the server and the follow-ups on jobs, and showing
// what they report.
#include "viewer/assign_addresses_dialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <thread>

#include "core/commissioning/service_answer.h"
#include "dhcp/dhcp_server.h"
#include "eip/access_library.h"
#include "eip/device_identity.h"
#include "resources/string_table.h"
#include "text/qt_text.h"
#include "text/text_encoding.h"

namespace quillmar {
namespace {

constexpr std::uint32_t kAskSeconds = 1;
constexpr std::uint32_t kSwitchTimeoutSeconds = 5;

QString Qs(const std::string& text) {
  return QString::fromStdString(text);
}

std::optional<dhcp::MacAddress> MacOfRow(const QTreeWidgetItem* item) {
  if (item == nullptr) return std::nullopt;
  const QByteArray bytes = item->data(0, Qt::UserRole).toByteArray();
  if (bytes.size() != 6) return std::nullopt;
  dhcp::MacAddress mac{};
  for (int i = 0; i < 6; ++i) mac[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bytes[i]);
  return mac;
}

QByteArray MacData(const dhcp::MacAddress& mac) {
  return QByteArray(reinterpret_cast<const char*>(mac.data()), static_cast<qsizetype>(mac.size()));
}

}  // namespace

AssignAddressesDialog::AssignAddressesDialog(QWidget* owner, AccessLibrary& library,
                                             ResourceTextSource& texts, AssignAddressesSetup setup)
    : QDialog(owner), library_(library), texts_(texts), setup_(std::move(setup)) {
  setObjectName(QStringLiteral("assignAddressesDialog"));
  setWindowTitle(Text(kTextAssignTitle));

  interface_box_ = new QComboBox;
  // One interface only: the server never answers on all of them at once.
  for (SystemInterface& item : setup_.interfaces()) {
    if (item.addresses.empty() || item.name.find(':') != std::string::npos) continue;
    const std::uint32_t address = item.addresses.front().address;
    const int prefix = std::popcount(item.addresses.front().mask);
    interface_box_->addItem(Qs(item.name) + QStringLiteral("  (") + Qs(dhcp::Ipv4Text(address)) +
                            QStringLiteral("/") + QString::number(prefix) + QStringLiteral(")"));
    interfaces_.push_back(std::move(item));
  }
  start_ = new QPushButton(Text(kTextAssignStart));
  stop_ = new QPushButton(Text(kTextAssignStop));
  state_ = new QLabel;
  state_->setWordWrap(true);
  auto* server_row = new QHBoxLayout;
  server_row->addWidget(new QLabel(Text(kTextAssignInterface)));
  server_row->addWidget(interface_box_, 1);
  server_row->addWidget(start_);
  server_row->addWidget(stop_);

  mac_ = new QLineEdit;
  mac_->setPlaceholderText(QStringLiteral("02:00:5e:10:00:01"));
  settings_ = new QLineEdit;
  settings_->setPlaceholderText(QStringLiteral("192.168.1.20/24,192.168.1.1"));
  auto* assign = new QPushButton(Text(kTextAssignAdd));
  remove_ = new QPushButton(Text(kTextAssignRemove));
  switch_static_ = new QPushButton(Text(kTextAssignSwitchStatic));
  refusal_ = new QLabel;
  refusal_->setWordWrap(true);
  auto* entry_row = new QHBoxLayout;
  entry_row->addWidget(new QLabel(Text(kTextAssignMac)));
  entry_row->addWidget(mac_, 2);
  entry_row->addWidget(new QLabel(Text(kTextAssignSettings)));
  entry_row->addWidget(settings_, 3);
  entry_row->addWidget(assign);
  devices_ = new QTreeWidget;
  devices_->setRootIsDecorated(false);
  devices_->setHeaderLabels({Text(kTextAssignMac), Text(kTextAssignAddress), Text(kTextAssignState)});
  devices_->setColumnWidth(kDeviceMac, 150);
  devices_->setColumnWidth(kDeviceAssigned, 260);
  auto* device_actions = new QHBoxLayout;
  device_actions->addWidget(refusal_, 1);
  device_actions->addWidget(remove_);
  device_actions->addWidget(switch_static_);
  auto* assignments = new QGroupBox(Text(kTextAssignments));
  auto* assignments_layout = new QVBoxLayout(assignments);
  assignments_layout->addLayout(entry_row);
  assignments_layout->addWidget(devices_);
  assignments_layout->addLayout(device_actions);

  requests_ = new QTreeWidget;
  requests_->setRootIsDecorated(false);
  requests_->setUniformRowHeights(true);
  requests_->setHeaderLabels({Text(kTextAssignTime), Text(kTextAssignMac), Text(kTextAssignProtocol),
                              Text(kTextAssignMessage), Text(kTextAssignVendorClass),
                              Text(kTextAssignHostName), Text(kTextAssignAddress), Text(kTextAssignNote)});
  const int widths[] = {75, 135, 65, 95, 150, 110, 110};
  for (int column = 0; column < kNote; ++column) requests_->setColumnWidth(column, widths[column]);
  auto* request_box = new QGroupBox(Text(kTextAssignRequests));
  auto* request_layout = new QVBoxLayout(request_box);
  request_layout->addWidget(requests_);

  auto* close = new QDialogButtonBox;
  close->addButton(Text(kTextHealthClose), QDialogButtonBox::RejectRole);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(server_row);
  layout->addWidget(state_);
  layout->addWidget(assignments, 2);
  layout->addWidget(request_box, 3);
  layout->addWidget(close);
  resize(980, 680);

  QObject::connect(start_, &QPushButton::clicked, this, [this] { StartServer(); });
  QObject::connect(stop_, &QPushButton::clicked, this, [this] { StopServer(); });
  QObject::connect(assign, &QPushButton::clicked, this, [this] { AssignTyped(); });
  QObject::connect(settings_, &QLineEdit::returnPressed, this, [this] { AssignTyped(); });
  QObject::connect(remove_, &QPushButton::clicked, this, [this] { RemoveSelected(); });
  QObject::connect(switch_static_, &QPushButton::clicked, this, [this] { SwitchSelectedToStatic(); });
  QObject::connect(devices_, &QTreeWidget::itemSelectionChanged, this, [this] { ShowSelectionActions(); });
  // A request's MAC is what the user assigns next: a click on it fills the field.
  QObject::connect(requests_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    if (const auto mac = MacOfRow(item)) mac_->setText(Qs(dhcp::MacText(*mac)));
  });
  QObject::connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  jobs_ = std::make_unique<BackgroundJobs>(this);

  state_->setText(interfaces_.empty() ? Text(kTextAssignNoInterface) : Text(kTextAssignStopped));
  start_->setEnabled(!interfaces_.empty());
  stop_->setEnabled(false);
  ShowSelectionActions();
}

AssignAddressesDialog::~AssignAddressesDialog() {
  // The serving job returns within a fifth of a second once told; the jobs are then joined.
  if (server_) server_->Stop();
  jobs_.reset();
}

QString AssignAddressesDialog::Text(unsigned id) {
  return ToQString(texts_.FormatText(id));
}

void AssignAddressesDialog::StartServer() {
  const int chosen = interface_box_->currentIndex();
  if (server_ || chosen < 0 || static_cast<std::size_t>(chosen) >= interfaces_.size()) return;
  const std::string name = interfaces_[static_cast<std::size_t>(chosen)].name;
  // Binding is immediate: a refusal (port taken, no right to bind it) is known at once.
  dhcp::ServerStart start = dhcp::DhcpServer::Start(name, model_.Table());
  if (!start.server) {
    state_->setText(ToQString(texts_.FormatText(kTextAssignNotStarted, start.error)));
    return;
  }
  server_ = std::shared_ptr<dhcp::DhcpServer>(std::move(start.server));
  state_->setText(
      ToQString(texts_.FormatText(kTextAssignServing, name, dhcp::Ipv4Text(server_->server_identifier()))));
  start_->setEnabled(false);
  stop_->setEnabled(true);
  interface_box_->setEnabled(false);
  jobs_->Run([this, server = server_]() -> std::function<void()> {
    server->Serve(std::chrono::steady_clock::time_point::max(), [this](const dhcp::ServerEvent& event) {
      QMetaObject::invokeMethod(
          this, [this, event] { TakeEvent(event); }, Qt::QueuedConnection);
    });
    return [this] { ServerEnded(); };
  });
}

void AssignAddressesDialog::StopServer() {
  restart_ = false;
  if (server_) server_->Stop();
  stop_->setEnabled(false);
}

void AssignAddressesDialog::ServerEnded() {
  server_.reset();
  interface_box_->setEnabled(true);
  start_->setEnabled(!interfaces_.empty());
  stop_->setEnabled(false);
  state_->setText(Text(kTextAssignStopped));
  if (restart_) {
    restart_ = false;
    StartServer();
  }
}

void AssignAddressesDialog::AssignTyped() {
  const std::string refused =
      model_.Assign(mac_->text().trimmed().toStdString(), settings_->text().trimmed().toStdString());
  refusal_->setText(refused.empty() ? QString() : ToQString(texts_.FormatText(kTextAssignNotTaken, refused)));
  if (!refused.empty()) return;
  mac_->clear();
  settings_->clear();
  ShowDevices();
  // A running server holds the table it started with: it starts again with the new one.
  if (server_) {
    restart_ = true;
    server_->Stop();
  }
}

void AssignAddressesDialog::RemoveSelected() {
  const auto mac = MacOfRow(devices_->currentItem());
  if (!mac || !model_.Unassign(*mac)) return;
  ShowDevices();
  if (server_) {
    restart_ = true;
    server_->Stop();
  }
}

void AssignAddressesDialog::TakeEvent(const dhcp::ServerEvent& event) {
  const std::optional<FollowUpLookup> lookup = model_.Take(event);
  const AddressRequestRow& row = model_.rows().back();
  auto* item = new QTreeWidgetItem;
  item->setData(0, Qt::UserRole, MacData(row.mac));
  item->setText(kTime, QDateTime::fromSecsSinceEpoch(std::chrono::system_clock::to_time_t(row.time))
                           .toString(QStringLiteral("HH:mm:ss")));
  item->setText(kMac, Qs(dhcp::MacText(row.mac)));
  item->setText(kProtocol, Qs(row.protocol));
  item->setText(kMessage, row.answer ? QStringLiteral("\u2192 ") + Qs(row.message) : Qs(row.message));
  item->setText(kVendorClass, Qs(row.vendor_class));
  item->setText(kHostName, Qs(row.host_name));
  item->setText(kAddress, Qs(row.address));
  item->setText(kNote, Qs(row.note));
  if (row.answer) item->setToolTip(kMessage, Text(kTextAssignAnswer));
  requests_->addTopLevelItem(item);
  while (static_cast<std::size_t>(requests_->topLevelItemCount()) > AddressAssignModel::kMaxRows)
    delete requests_->takeTopLevelItem(0);
  requests_->scrollToItem(item);
  if (lookup) Lookup(*lookup);
  ShowDevices();
}

void AssignAddressesDialog::Lookup(const FollowUpLookup& lookup) {
  const std::u16string address = DecodeUtf8(dhcp::Ipv4Text(lookup.address));
  jobs_->Run([this, jobs = jobs_.get(), lookup, address]() -> std::function<void()> {
    // A device takes a moment to bring up the address it was given: asked once a second.
    std::optional<std::string> product;
    for (int attempt = 0; attempt < setup_.lookup_seconds && !product && !jobs->stopping(); ++attempt) {
      const auto begun = std::chrono::steady_clock::now();
      std::vector<std::unique_ptr<DeviceIdentity>> found;
      if (library_.AskHost(address, setup_.discovery_port, kAskSeconds, found) ==
              AccessLibrary::HostAnswer::kAnswered &&
          !found.empty()) {
        product = EncodeUtf8(found.front()->product_name.view());
      } else {
        std::this_thread::sleep_until(begun + std::chrono::seconds(1));
      }
    }
    return [this, mac = lookup.mac, product] {
      model_.LookupDone(mac, product);
      ShowDevices();
    };
  });
}

void AssignAddressesDialog::SwitchSelectedToStatic() {
  const auto mac = MacOfRow(devices_->currentItem());
  if (!mac || !model_.BeginStaticSwitch(*mac)) return;
  const std::u16string address = DecodeUtf8(dhcp::Ipv4Text(model_.Find(*mac)->assignment.address));
  ShowDevices();
  jobs_->Run([this, mac = *mac, address]() -> std::function<void()> {
    DeviceIdentity device(&library_);
    device.address = WideString(address);
    device.port = static_cast<std::uint32_t>(setup_.discovery_port);
    const StaticSwitch result =
        SwitchToStaticConfiguration(LibrarySender(library_, device, kSwitchTimeoutSeconds));
    return [this, mac, result] {
      model_.StaticSwitchDone(mac, result);
      ShowDevices();
    };
  });
}

QString AssignAddressesDialog::DeviceStateText(const AssignedDevice& device) {
  const std::string address = dhcp::Ipv4Text(device.assignment.address);
  switch (device.state) {
    case FollowUpState::kWaiting:
      return Text(kTextAssignWaiting);
    case FollowUpState::kLooking:
      return ToQString(texts_.FormatText(kTextAssignLooking, address));
    case FollowUpState::kFound:
      return ToQString(texts_.FormatText(kTextAssignFound, address, device.product));
    case FollowUpState::kNotFound:
      return ToQString(texts_.FormatText(kTextAssignNotFound, address));
    case FollowUpState::kSwitching:
      return Text(kTextAssignSwitching);
    case FollowUpState::kSwitched:
      return ToQString(texts_.FormatText(
          kTextAssignSwitched, device.read_back_address ? dhcp::Ipv4Text(*device.read_back_address) : "?",
          device.outcome));
    case FollowUpState::kRefused:
      return ToQString(texts_.FormatText(kTextAssignRefused, device.outcome));
  }
  return {};
}

void AssignAddressesDialog::ShowDevices() {
  const auto selected = MacOfRow(devices_->currentItem());
  devices_->clear();
  for (const AssignedDevice& device : model_.devices()) {
    const dhcp::AddressAssignment& a = device.assignment;
    std::string assigned = dhcp::Ipv4Text(a.address) + "/" + std::to_string(a.prefix);
    if (a.gateway) assigned += ", " + dhcp::Ipv4Text(*a.gateway);
    if (a.dns) assigned += ", DNS " + dhcp::Ipv4Text(*a.dns);
    auto* item = new QTreeWidgetItem(devices_);
    item->setData(0, Qt::UserRole, MacData(a.mac));
    item->setText(kDeviceMac, Qs(dhcp::MacText(a.mac)));
    item->setText(kDeviceAssigned, Qs(assigned));
    item->setText(kDeviceState, DeviceStateText(device));
    if (selected && *selected == a.mac) devices_->setCurrentItem(item);
  }
  ShowSelectionActions();
}

void AssignAddressesDialog::ShowSelectionActions() {
  const auto mac = MacOfRow(devices_->currentItem());
  remove_->setEnabled(mac.has_value());
  switch_static_->setEnabled(mac && model_.OffersStaticSwitch(*mac));
}

}  // namespace quillmar
