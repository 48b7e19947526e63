// Laying out the health view, reading the device on a job and showing what came back.
#include "viewer/health_dialog.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <string_view>

#include "core/commissioning/service_answer.h"
#include "eip/access_library.h"
#include "resources/string_table.h"
#include "text/qt_text.h"

namespace quillmar {
namespace {

// The group and value names the readings carry, in the user's language; the values themselves
// are the device's answers and stay as they are.
struct NameText {
  std::string_view english;
  unsigned text;
};
constexpr NameText kNameTexts[] = {
    {"Identity", kTextHealthNameIdentity},
    {"Connection Manager", kTextHealthNameConnectionManager},
    {"Ethernet Link", kTextHealthNameEthernetLink},
    {"TCP/IP", kTextHealthNameTcpIp},
    {"Status", kTextHealthNameStatus},
    {"Open requests", kTextHealthNameOpenRequests},
    {"Open format rejects", kTextHealthNameOpenFormatRejects},
    {"Open resource rejects", kTextHealthNameOpenResourceRejects},
    {"Open other rejects", kTextHealthNameOpenOtherRejects},
    {"Close requests", kTextHealthNameCloseRequests},
    {"Close format requests", kTextHealthNameCloseFormatRequests},
    {"Close other requests", kTextHealthNameCloseOtherRequests},
    {"Connection time-outs", kTextHealthNameConnectionTimeOuts},
    {"Interface speed", kTextHealthNameInterfaceSpeed},
    {"Interface flags", kTextHealthNameInterfaceFlags},
    {"In octets", kTextHealthNameInOctets},
    {"In unicast packets", kTextHealthNameInUnicastPackets},
    {"In non-unicast packets", kTextHealthNameInNonUnicastPackets},
    {"In discards", kTextHealthNameInDiscards},
    {"In errors", kTextHealthNameInErrors},
    {"In unknown protocols", kTextHealthNameInUnknownProtocols},
    {"Out octets", kTextHealthNameOutOctets},
    {"Out unicast packets", kTextHealthNameOutUnicastPackets},
    {"Out non-unicast packets", kTextHealthNameOutNonUnicastPackets},
    {"Out discards", kTextHealthNameOutDiscards},
    {"Out errors", kTextHealthNameOutErrors},
    {"Alignment errors", kTextHealthNameAlignmentErrors},
    {"FCS errors", kTextHealthNameFcsErrors},
    {"Single collisions", kTextHealthNameSingleCollisions},
    {"Multiple collisions", kTextHealthNameMultipleCollisions},
    {"SQE test errors", kTextHealthNameSqeTestErrors},
    {"Deferred transmissions", kTextHealthNameDeferredTransmissions},
    {"Late collisions", kTextHealthNameLateCollisions},
    {"Excessive collisions", kTextHealthNameExcessiveCollisions},
    {"MAC transmit errors", kTextHealthNameMacTransmitErrors},
    {"Carrier sense errors", kTextHealthNameCarrierSenseErrors},
    {"Frame too long", kTextHealthNameFrameTooLong},
    {"MAC receive errors", kTextHealthNameMacReceiveErrors},
    {"Encapsulation inactivity time-out", kTextHealthNameEncapsulationInactivityTimeOut},
};

QString NameInLanguage(ResourceTextSource& texts, const std::string& english) {
  for (const NameText& name : kNameTexts)
    if (name.english == english) return ToQString(texts.FormatText(name.text));
  return QString::fromStdString(english);
}

}  // namespace

HealthDialog::HealthDialog(QWidget* owner, AccessLibrary& library, const DeviceIdentity& device,
                           ResourceTextSource& texts)
    : QDialog(owner), library_(library), device_(device), texts_(texts) {
  setObjectName(QStringLiteral("healthDialog"));
  const auto text = [this](unsigned id) { return ToQString(texts_.FormatText(id)); };
  setWindowTitle(ToQString(texts_.FormatText(kTextHealthTitle, device_.product_name.view())) +
                 QStringLiteral(" - ") + ToQString(device_.address.view()));

  values_ = new QTreeWidget;
  values_->setRootIsDecorated(false);
  values_->setUniformRowHeights(true);
  values_->setHeaderLabels(
      {text(kTextHealthObject), text(kTextHealthName), text(kTextHealthValue), text(kTextHealthChange)});
  values_->setColumnWidth(kObjectColumn, 150);
  values_->setColumnWidth(kNameColumn, 230);
  values_->setColumnWidth(kValueColumn, 420);
  state_ = new QLabel;
  refresh_ = new QPushButton(text(kTextHealthRefresh));
  periodic_ =
      new QCheckBox(ToQString(texts_.FormatText(kTextHealthPeriodic, static_cast<unsigned>(kPeriodSeconds))));
  periodic_->setChecked(true);
  auto* close = new QDialogButtonBox;
  close->addButton(text(kTextHealthClose), QDialogButtonBox::RejectRole);

  auto* controls = new QHBoxLayout;
  controls->addWidget(refresh_);
  controls->addWidget(periodic_);
  controls->addStretch(1);
  controls->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(values_, 1);
  layout->addWidget(state_);
  layout->addLayout(controls);
  resize(900, 620);

  timer_ = new QTimer(this);
  timer_->setInterval(kPeriodSeconds * 1000);
  QObject::connect(timer_, &QTimer::timeout, this, [this] { Refresh(); });
  QObject::connect(periodic_, &QCheckBox::toggled, this,
                   [this](bool on) { on ? timer_->start() : timer_->stop(); });
  QObject::connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(); });
  QObject::connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  jobs_ = std::make_unique<BackgroundJobs>(this);

  if (!library_.OffersServices()) {
    state_->setText(text(kTextHealthNoServices));
    refresh_->setEnabled(false);
    periodic_->setEnabled(false);
    periodic_->setChecked(false);
    return;
  }
  timer_->start();
  Refresh();
}

void HealthDialog::Refresh() {
  // One reading at a time: a slow device is never asked by two readings at once.
  if (reading_ || !library_.OffersServices()) return;
  reading_ = true;
  state_->setText(ToQString(texts_.FormatText(kTextHealthReading)));
  jobs_->Run([this]() -> std::function<void()> {
    // The job has its own copy of the device record and asks it only; `this` is touched on
    // the window thread alone, in the function handed back.
    const DeviceIdentity device = device_;
    std::vector<HealthValue> reading = ReadDeviceHealth(LibrarySender(library_, device, kTimeoutSeconds));
    return [this, reading = std::move(reading)]() mutable { Show(std::move(reading)); };
  });
}

void HealthDialog::Show(std::vector<HealthValue> reading) {
  reading_ = false;
  const std::vector<HealthValue>& shown = readings_.Take(std::move(reading));
  values_->clear();
  QFont marked = values_->font();
  marked.setBold(true);
  for (const HealthValue& value : shown) {
    auto* item = new QTreeWidgetItem(values_);
    item->setText(kObjectColumn, NameInLanguage(texts_, value.group));
    item->setText(kNameColumn, NameInLanguage(texts_, value.name));
    item->setText(kValueColumn, QString::fromStdString(value.text));
    if (value.grew) {
      item->setText(kChangeColumn, QStringLiteral("\u25B2 ") + ToQString(texts_.FormatText(kTextHealthGrew)));
      for (int column = 0; column < kColumnCount; ++column) item->setFont(column, marked);
      item->setForeground(kChangeColumn, QColor(0xC0, 0x50, 0x00));
    }
  }
  const QString time = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
  state_->setText(ToQString(
      texts_.FormatText(kTextHealthRead, time.toStdString(), static_cast<unsigned>(readings_.grown()))));
}

}  // namespace quillmar
