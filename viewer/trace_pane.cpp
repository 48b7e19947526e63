// Filling the trace pane from the ring, decoding the selected packet, copying and saving.
#include "viewer/trace_pane.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>

#include "core/pcapng_writer.h"
#include "core/trace_decoding.h"
#include "resources/string_table.h"
#include "text/qt_text.h"
#include "ui/dialog_filter.h"

namespace quillmar {

namespace {

constexpr int kRefreshMilliseconds = 500;

QString Address(std::uint32_t address, std::uint16_t port) {
  return QStringLiteral("%1.%2.%3.%4:%5")
      .arg(address >> 24)
      .arg((address >> 16) & 0xFF)
      .arg((address >> 8) & 0xFF)
      .arg(address & 0xFF)
      .arg(port);
}

}  // namespace

TracePane::TracePane(QWidget* parent, PacketTraceRing& ring, ResourceTextSource& texts,
                     ui::FileDialogRunner file_dialog)
    : QWidget(parent), ring_(ring), texts_(texts), file_dialog_(std::move(file_dialog)) {
  setObjectName(QStringLiteral("tracePane"));
  const auto text = [this](unsigned id) { return ToQString(texts_.FormatText(id)); };
  list_ = new QTreeWidget;
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setHeaderLabels({text(kTextTraceTime), text(kTextTraceDirection), text(kTextTracePeer),
                          text(kTextTraceCommand), text(kTextTraceService), text(kTextTraceStatus),
                          text(kTextTraceLength)});
  list_->header()->setStretchLastSection(false);
  list_->setColumnWidth(0, 95);
  // The direction's title and words differ most in length between the languages.
  const QFontMetrics metrics(list_->font());
  int direction = std::max(70, list_->header()->sectionSizeHint(1));
  for (unsigned id : {kTextTraceSent, kTextTraceReceived})
    direction = std::max(direction, metrics.horizontalAdvance(text(id)) + 16);
  list_->setColumnWidth(1, direction);
  list_->setColumnWidth(2, 130);
  list_->setColumnWidth(3, 120);
  list_->setColumnWidth(4, 190);
  list_->setColumnWidth(5, 200);
  details_ = new QPlainTextEdit;
  details_->setReadOnly(true);
  details_->setLineWrapMode(QPlainTextEdit::NoWrap);
  details_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  splitter_ = new QSplitter(Qt::Horizontal);
  splitter_->addWidget(list_);
  splitter_->addWidget(details_);
  splitter_->setStretchFactor(0, 3);
  splitter_->setStretchFactor(1, 2);

  auto* copy = new QPushButton(text(kTextTraceCopyHex));
  auto* save = new QPushButton(text(kTextTraceSave));
  auto* clear = new QPushButton(text(kTextTraceClear));
  kept_ =
      new QLabel(ToQString(texts_.FormatText(kTextTraceKept, static_cast<std::uint32_t>(ring_.capacity()))));
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addWidget(copy);
  buttons->addWidget(save);
  buttons->addWidget(clear);
  buttons->addStretch(1);
  buttons->addWidget(kept_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 2, 0, 0);
  layout->addLayout(buttons);
  layout->addWidget(splitter_, 1);

  QObject::connect(copy, &QPushButton::clicked, this, [this] { CopySelectedAsHex(); });
  QObject::connect(save, &QPushButton::clicked, this, [this] { SaveAsPcapng(); });
  QObject::connect(clear, &QPushButton::clicked, this, [this] {
    ring_.Clear();
    shown_.clear();
    list_->clear();
    details_->clear();
  });
  QObject::connect(list_, &QTreeWidget::currentItemChanged, this, [this] { ShowSelected(); });
  refresh_timer_.setInterval(kRefreshMilliseconds);
  QObject::connect(&refresh_timer_, &QTimer::timeout, this, [this] { Refresh(); });
}

void TracePane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Refresh();
  refresh_timer_.start();
}

void TracePane::hideEvent(QHideEvent* event) {
  refresh_timer_.stop();
  QWidget::hideEvent(event);
}

void TracePane::Refresh() {
  const std::uint64_t added = ring_.added();
  if (added == shown_up_to_) return;
  const std::vector<TracedPacket> packets = ring_.Snapshot();
  // The ring keeps the newest packets in order: the list keeps what it shows and takes the
  // ones after, unless the ring has let go of some it shows (or was cleared): then it starts over.
  const std::uint64_t fresh = added - shown_up_to_;
  const bool append = fresh <= packets.size() && shown_.size() + fresh <= ring_.capacity() &&
                      packets.size() == std::min<std::size_t>(ring_.capacity(), shown_.size() + fresh);
  const bool at_end = list_->currentItem() == nullptr ||
                      list_->indexOfTopLevelItem(list_->currentItem()) == list_->topLevelItemCount() - 1;
  std::size_t first = 0;
  if (append) {
    first = packets.size() - static_cast<std::size_t>(fresh);
  } else {
    shown_.clear();
    list_->clear();
  }
  QList<QTreeWidgetItem*> items;
  for (std::size_t i = first; i < packets.size(); ++i) {
    const TracedPacket& packet = packets[i];
    const DecodedTrace decoded = DecodeTracedPacket(packet.bytes, packet.sent);
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(packet.time_microseconds / 1000);
    auto* item = new QTreeWidgetItem(QStringList{
        time.toString(QStringLiteral("HH:mm:ss.zzz")),
        ToQString(texts_.FormatText(packet.sent ? kTextTraceSent : kTextTraceReceived)),
        Address(packet.peer_address, packet.peer_port) + (packet.udp ? QStringLiteral(" UDP") : QString()),
        QString::fromStdString(decoded.command), QString::fromStdString(decoded.service),
        QString::fromStdString(decoded.status), QString::number(packet.bytes.size())});
    item->setTextAlignment(6, Qt::AlignRight | Qt::AlignVCenter);
    items.append(item);
    shown_.push_back(packet);
  }
  list_->addTopLevelItems(items);
  shown_up_to_ = added;
  if (at_end && list_->topLevelItemCount() > 0) list_->scrollToBottom();
}

void TracePane::ShowSelected() {
  const int row = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
  if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) {
    details_->clear();
    return;
  }
  const TracedPacket& packet = shown_[static_cast<std::size_t>(row)];
  const DecodedTrace decoded = DecodeTracedPacket(packet.bytes, packet.sent);
  QString text;
  for (const TraceField& field : decoded.fields) {
    text += QStringLiteral("%1  %2: %3\n")
                .arg(field.offset, 4, 16, QLatin1Char('0'))
                .arg(QString::fromStdString(field.name), QString::fromStdString(field.value));
  }
  text += QStringLiteral("\n") + QString::fromStdString(TraceHexDump(packet.bytes));
  details_->setPlainText(text);
}

void TracePane::CopySelectedAsHex() {
  const int row = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
  if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) return;
  QApplication::clipboard()->setText(
      QString::fromStdString(TraceHexText(shown_[static_cast<std::size_t>(row)].bytes)));
}

bool TracePane::SavePcapng(const QString& path) const {
  std::ofstream file(path.toStdString(), std::ios::binary | std::ios::trunc);
  if (!file) return false;
  PcapngWriter writer(file);
  for (const TracedPacket& packet : ring_.Snapshot()) writer.Write(packet);
  file.close();
  return !file.fail();
}

bool TracePane::SaveAsPcapng() {
  WideString filter, title, path(u"Trace");
  texts_.LoadResourceText(kTextTraceSaveFilter, &filter);
  texts_.LoadResourceText(kTextTraceSave, &title);
  int filter_index = 1;
  const ui::FileDialogRequest request{.filter = filter.view(),
                                      .title = title.view(),
                                      .flags = kFileDialogSave,
                                      .default_extension = u"pcapng"};
  if (!file_dialog_ || !file_dialog_(window(), request, &path, &filter_index)) return false;
  return SavePcapng(ToQString(path.view()));
}

}  // namespace quillmar
