// The I/O connection window: its fields, the opening thread, the live input rows and the timing figures.
#include "viewer/io_connection_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <thread>
#include <vector>

#include "eip/library/codes/cip_codes.h"
#include "resources/io_string_table.h"
#include "text/qt_text.h"
#include "viewer/io_graph_delegate.h"

namespace quillmar {

namespace {

// How often the window takes the packets that came; the rows show the newest of them.
constexpr int kRefreshMilliseconds = 50;
constexpr std::uint32_t kOpenTimeoutSeconds = 5;

enum Column {
  kColumnOffset,
  kColumnSize,
  kColumnHex,
  kColumnDec,
  kColumnFloat,
  kColumnBin,
  kColumnGraph,
  kColumnLast
};

// "INSTANCE:SIZE" or "INSTANCE" (size 0).
bool ParsePoint(const QString& text, std::uint16_t& instance, std::uint16_t& size) {
  const QStringList parts = text.trimmed().split(':');
  if (parts.isEmpty() || parts.size() > 2) return false;
  bool ok = false;
  const uint number = parts[0].toUInt(&ok, 0);
  if (!ok || number == 0 || number > 0xFFFF) return false;
  instance = static_cast<std::uint16_t>(number);
  size = 0;
  if (parts.size() == 2) {
    const uint bytes = parts[1].toUInt(&ok, 0);
    if (!ok || bytes > 0xFFF0) return false;
    size = static_cast<std::uint16_t>(bytes);
  }
  return true;
}

QString Milliseconds(double value) {
  return QString::number(value, 'f', 3);
}

}  // namespace

IoConnectionView::IoConnectionView(QWidget* parent, const EtherNetIP_IoFunctions& io,
                                   ResourceTextSource& texts, QString host, int port)
    : QDialog(parent), io_(io), texts_(texts), host_(std::move(host)), port_(port) {
  setWindowTitle(ToQString(texts_.FormatText(kTextIoTitle, host_.toStdU16String())));
  confirm_ = [this](const QString& question) {
    return QMessageBox::question(this, text(kTextIoRunTitle), question) == QMessageBox::Yes;
  };
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QFormLayout;
  type_ = new QComboBox;
  type_->addItem(text(kTextIoExclusiveOwner), EtherNetIP_IoExclusiveOwner);
  type_->addItem(text(kTextIoInputOnly), EtherNetIP_IoInputOnly);
  type_->addItem(text(kTextIoListenOnly), EtherNetIP_IoListenOnly);
  fields->addRow(text(kTextIoType), type_);
  inputs_ = new QLineEdit(QStringLiteral("100:8"));
  fields->addRow(text(kTextIoInputs), inputs_);
  outputs_ = new QLineEdit(QStringLiteral("150:4"));
  fields->addRow(text(kTextIoOutputs), outputs_);
  rpi_ = new QDoubleSpinBox;
  rpi_->setRange(0.1, 10000);
  rpi_->setDecimals(1);
  rpi_->setValue(10);
  fields->addRow(text(kTextIoRpi), rpi_);
  multicast_ = new QCheckBox(text(kTextIoMulticast));
  fields->addRow(QString(), multicast_);
  local_address_ = new QLineEdit;
  local_address_->setObjectName(QStringLiteral("localAddress"));
  local_address_->setPlaceholderText(QStringLiteral("0.0.0.0"));
  fields->addRow(text(kTextIoLocalAddress), local_address_);
  output_data_ = new QLineEdit(QStringLiteral("00000000"));
  fields->addRow(text(kTextIoOutputData), output_data_);
  layout->addLayout(fields);

  auto* buttons = new QHBoxLayout;
  open_button_ = new QPushButton(text(kTextIoOpen));
  close_button_ = new QPushButton(text(kTextIoClose));
  run_button_ = new QPushButton(text(kTextIoRun));
  idle_button_ = new QPushButton(text(kTextIoIdle));
  for (QPushButton* button : {open_button_, close_button_, run_button_, idle_button_}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  message_ = new QLabel;
  message_->setWordWrap(true);
  layout->addWidget(message_);

  inputs_table_ = new QTableWidget(0, kColumnLast);
  inputs_table_->setHorizontalHeaderLabels(
      {text(kTextIoOffset), ToQString(texts_.FormatText(kTextSize)),
       ToQString(texts_.FormatText(kTextValueHex)), ToQString(texts_.FormatText(kTextValueDec)),
       ToQString(texts_.FormatText(kTextValueFloat)), ToQString(texts_.FormatText(kTextValueBin)),
       ToQString(texts_.FormatText(kTextGraph))});
  inputs_table_->setItemDelegateForColumn(kColumnGraph, new IoGraphDelegate(inputs_table_));
  inputs_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  inputs_table_->verticalHeader()->hide();
  inputs_table_->setWordWrap(false);
  inputs_table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  inputs_table_->horizontalHeader()->setSectionResizeMode(kColumnGraph, QHeaderView::Stretch);
  layout->addWidget(inputs_table_, 1);

  auto* timing = new QFormLayout;
  for (auto [id, label] : {std::pair{kTextIoRpiAsked, &rpi_asked_},
                           {kTextIoRpiGiven, &rpi_given_},
                           {kTextIoPackets, &packets_},
                           {kTextIoInterval, &interval_},
                           {kTextIoDeviation, &deviation_},
                           {kTextIoLost, &lost_},
                           {kTextIoDuplicated, &duplicated_},
                           {kTextIoOutOfOrder, &out_of_order_},
                           {kTextIoRunIdle, &run_idle_},
                           {kTextIoState, &state_}}) {
    *label = new QLabel(QStringLiteral("-"));
    timing->addRow(text(id), *label);
  }
  state_->setText(text(kTextIoStateNotOpen));
  layout->addLayout(timing);

  connect(open_button_, &QPushButton::clicked, this, [this] { open(); });
  connect(close_button_, &QPushButton::clicked, this, [this] { closeConnection(); });
  connect(run_button_, &QPushButton::clicked, this, [this] { askForRun(); });
  connect(idle_button_, &QPushButton::clicked, this, [this] { setIdle(); });
  connect(output_data_, &QLineEdit::editingFinished, this, [this] { applyOutput(); });
  connect(type_, &QComboBox::currentIndexChanged, this, [this] {
    const std::int32_t type = type_->currentData().toInt();
    if (type == EtherNetIP_IoInputOnly) outputs_->setText(QStringLiteral("198"));
    if (type == EtherNetIP_IoListenOnly) {
      outputs_->setText(QStringLiteral("199"));
      multicast_->setChecked(true);
    }
    updateButtons();
  });
  resize(720, 680);
  timer_.setInterval(kRefreshMilliseconds);
  connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
  updateButtons();
}

IoConnectionView::~IoConnectionView() {
  alive_.reset();
  closeConnection();
}

QString IoConnectionView::text(unsigned id) const {
  return ToQString(texts_.FormatText(id));
}

void IoConnectionView::preset(std::int32_t type, const QString& inputs, const QString& outputs,
                              double rpiMilliseconds) {
  type_->setCurrentIndex(type_->findData(type));
  inputs_->setText(inputs);
  outputs_->setText(outputs);
  rpi_->setValue(rpiMilliseconds);
}

void IoConnectionView::updateButtons() {
  const bool owner = type_->currentData().toInt() == EtherNetIP_IoExclusiveOwner;
  open_button_->setEnabled(handle_ == 0 && !opening_ && io_.open != nullptr);
  close_button_->setEnabled(handle_ != 0);
  run_button_->setEnabled(handle_ != 0 && owner);
  idle_button_->setEnabled(handle_ != 0 && owner);
  output_data_->setEnabled(owner);
  for (QWidget* field :
       std::initializer_list<QWidget*>{type_, inputs_, outputs_, rpi_, multicast_, local_address_}) {
    field->setEnabled(handle_ == 0 && !opening_);
  }
}

void IoConnectionView::open() {
  if (handle_ != 0 || opening_) return;
  if (io_.open == nullptr) {
    message_->setText(text(kTextIoNotOffered));
    return;
  }
  EtherNetIP_IoParameters p{};
  p.connectionType = type_->currentData().toInt();
  p.multicast = multicast_->isChecked() ? 1 : 0;
  if (!ParsePoint(inputs_->text(), p.t2oInstance, p.t2oSize) ||
      !ParsePoint(outputs_->text(), p.o2tInstance, p.o2tSize)) {
    message_->setText(ToQString(texts_.FormatText(kTextIoRefused, u"instance:size")));
    return;
  }
  p.o2tRpiMicroseconds = p.t2oRpiMicroseconds = static_cast<std::uint32_t>(std::lround(rpi_->value() * 1000));
  p.timeoutMultiplier = 2;  // x16, as the command line
  const std::string host = host_.toStdString();
  const std::string local = local_address_->text().trimmed().toStdString();
  opening_ = true;
  message_->clear();
  updateButtons();
  const EtherNetIP_IoFunctions io = io_;
  const std::weak_ptr<bool> alive = alive_;
  const int port = port_;
  std::thread([this, io, alive, host, local, port, p]() mutable {
    p.localAddress = local.c_str();
    EtherNetIP_Outcome outcome{};
    std::int32_t handle = 0;
    if (io.open(host.c_str(), port, kOpenTimeoutSeconds, &p, &outcome, &handle) != 1) handle = 0;
    QMetaObject::invokeMethod(
        qApp,
        [this, io, alive, handle, outcome] {
          if (alive.lock()) {
            opened(handle, outcome);
          } else if (handle != 0) {
            io.close(handle, kOpenTimeoutSeconds);  // the window went while the device answered
          }
        },
        Qt::QueuedConnection);
  }).detach();
}

void IoConnectionView::opened(std::int32_t handle, EtherNetIP_Outcome outcome) {
  opening_ = false;
  handle_ = handle;
  if (handle_ == 0) {
    QString reason;
    if (outcome.kind == EtherNetIP_OutcomeCipStatus) {
      reason = QStringLiteral("0x%1 %2")
                   .arg(outcome.generalStatus, 2, 16, QChar('0'))
                   .arg(QString::fromStdString(cip::generalStatusText(outcome.generalStatus)));
      for (std::uint8_t i = 0; i < outcome.extendedCount; ++i) {
        reason +=
            QString::fromLatin1(i == 0 ? "; 0x%1" : ", 0x%1").arg(outcome.extended[i], 4, 16, QChar(u'0'));
        if (i == 0) {
          if (auto meaning = cip::extendedStatusText(outcome.generalStatus, outcome.extended[0])) {
            reason += ' ' + QString::fromUtf8(meaning->data(), static_cast<qsizetype>(meaning->size()));
          }
        }
      }
    } else {
      reason = QString::number(outcome.kind);
    }
    message_->setText(ToQString(texts_.FormatText(kTextIoRefused, reason.toStdU16String())));
  } else {
    applyOutput();
    rows_ = IoInputRows{};
    timer_.start();
  }
  updateButtons();
  refresh();
}

void IoConnectionView::closeConnection() {
  timer_.stop();
  if (handle_ != 0) io_.close(handle_, kOpenTimeoutSeconds);
  handle_ = 0;
  if (alive_) {
    state_->setText(text(kTextIoStateClosed));
    run_idle_->setText(QStringLiteral("-"));
    updateButtons();
  }
}

void IoConnectionView::applyOutput() {
  if (handle_ == 0) return;
  const QByteArray bytes = QByteArray::fromHex(output_data_->text().toLatin1());
  io_.setOutput(handle_, reinterpret_cast<const unsigned char*>(bytes.constData()),
                static_cast<std::uint32_t>(bytes.size()));
}

void IoConnectionView::askForRun() {
  if (handle_ == 0) return;
  std::uint16_t instance = 0;
  std::uint16_t size = 0;
  ParsePoint(outputs_->text(), instance, size);
  const QString question = ToQString(
      texts_.FormatText(kTextIoRunConfirm, QStringLiteral("%1:%2").arg(host_).arg(port_).toStdU16String(),
                        QString::number(instance).toStdU16String()));
  if (!confirm_(question)) return;
  applyOutput();
  io_.setRun(handle_, 1);
  refresh();
}

void IoConnectionView::setIdle() {
  if (handle_ != 0) io_.setRun(handle_, 0);
  refresh();
}

void IoConnectionView::refresh() {
  if (handle_ == 0) return;
  std::vector<unsigned char> data(65536);
  EtherNetIP_IoPacket packet{};
  bool any = false;
  // Never waits: takes what has come since the last tick.
  while (io_.receive(handle_, 0, &packet, data.data(), static_cast<std::uint32_t>(data.size())) == 1) {
    rows_.Update(std::span<const std::uint8_t>(data.data(), packet.length));
    any = true;
  }
  if (any) {
    const auto& rows = rows_.rows();
    inputs_table_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const DecodedRow& row = rows[i].texts;
      const QString cells[kColumnLast] = {QString::number(rows[i].offset),
                                          ToQString(row.size.view()),
                                          ToQString(row.hex.view()),
                                          ToQString(row.dec.view()),
                                          ToQString(row.float_text.view()),
                                          ToQString(row.bin.view()),
                                          QString()};
      QVariantList history;
      for (const double value : rows[i].history) history.push_back(value);
      for (int column = 0; column < kColumnLast; ++column) {
        auto* item = inputs_table_->item(static_cast<int>(i), column);
        if (!item) {
          item = new QTableWidgetItem;
          inputs_table_->setItem(static_cast<int>(i), column, item);
        }
        item->setText(cells[column]);
        if (column == kColumnGraph) item->setData(IoGraphDelegate::kHistoryRole, history);
      }
    }
  }
  EtherNetIP_IoStatistics figures{};
  if (io_.getStatistics(handle_, &figures) == 1) showStatistics(figures);
}

void IoConnectionView::showStatistics(const EtherNetIP_IoStatistics& f) {
  rpi_asked_->setText(Milliseconds(rpi_->value()));
  rpi_given_->setText(
      QStringLiteral("O->T %1, T->O %2")
          .arg(Milliseconds(f.o2tApiMicroseconds / 1000.0), Milliseconds(f.t2oApiMicroseconds / 1000.0)));
  packets_->setText(QString::number(f.packetsReceived));
  interval_->setText(QStringLiteral("%1 / %2 / %3")
                         .arg(Milliseconds(f.intervalMeanMilliseconds),
                              Milliseconds(f.intervalMinMilliseconds),
                              Milliseconds(f.intervalMaxMilliseconds)));
  deviation_->setText(Milliseconds(f.deviationP99Milliseconds));
  lost_->setText(QString::number(f.lost));
  duplicated_->setText(QString::number(f.duplicated));
  out_of_order_->setText(QString::number(f.outOfOrder));
  const QString o2t = f.o2tRun < 0 ? text(kTextIoHeartbeat)
                      : f.o2tRun   ? QStringLiteral("Run")
                                   : text(kTextIoIdle);
  run_idle_->setText(o2t + QStringLiteral(" / ") + text(kTextIoModeless));
  state_->setText(text(f.state == EtherNetIP_IoStateOpen       ? kTextIoStateOpen
                       : f.state == EtherNetIP_IoStateTimedOut ? kTextIoStateTimedOut
                                                               : kTextIoStateClosed));
  // A lost connection stays Idle; only a new Open brings it back.
  if (f.state != EtherNetIP_IoStateOpen) run_button_->setEnabled(false);
}

}  // namespace quillmar
