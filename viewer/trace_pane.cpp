// Filling the trace pane from the ring, decoding the selected packet, copying and saving.
#include "viewer/trace_pane.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>

#include "core/pcapng_writer.h"
#include "core/trace_decoding.h"
#include "core/trace_row_filter.h"
#include "endpoint/ipv4_endpoint.h"
#include "resources/string_table.h"
#include "text/qt_text.h"
#include "ui/dialog_filter.h"

namespace quillmar {

namespace {

constexpr int kRefreshMilliseconds = 500;

QString Address(std::uint32_t address, std::uint16_t port) {
  return QString::fromStdString(FormatIpv4Endpoint(address, port));
}

QString Number(std::uint64_t number) {
  return QStringLiteral("#") + QString::number(number);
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
                          text(kTextTraceLength), text(kTextTraceNumber), text(kTextTraceSincePrevious),
                          text(kTextTracePair), text(kTextTraceResponseTime)});
  // The number first and what the packet did next to it, so that a narrow pane shows service
  // and status; the logical order stays as it was, so that what reads columns by index keeps working.
  QHeaderView* header = list_->header();
  header->setStretchLastSection(false);
  constexpr Column kShownOrder[] = {kColumnNumber,  kColumnTime,   kColumnSincePrevious, kColumnDirection,
                                    kColumnService, kColumnStatus, kColumnResponseTime,  kColumnPair,
                                    kColumnCommand, kColumnDevice, kColumnLength};
  for (int place = 0; place < kColumnCount; ++place)
    header->moveSection(header->visualIndex(kShownOrder[place]), place);
  FitColumns();
  details_ = new QPlainTextEdit;
  details_->setReadOnly(true);
  details_->setLineWrapMode(QPlainTextEdit::NoWrap);
  details_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  splitter_ = new QSplitter(Qt::Horizontal);
  splitter_->addWidget(list_);
  splitter_->addWidget(details_);
  splitter_->setStretchFactor(0, 3);
  splitter_->setStretchFactor(1, 1);

  filter_ = new QLineEdit;
  filter_->setObjectName(QStringLiteral("traceFilter"));
  filter_->setPlaceholderText(text(kTextTraceFilter));
  filter_->setClearButtonEnabled(true);
  filter_->setMinimumWidth(120);
  follow_hint_ = new QLabel;
  QFont small = follow_hint_->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  follow_hint_->setFont(small);
  // The hint says how to follow again: never cut, the filter box gives way first.
  follow_hint_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  auto* copy = new QPushButton(text(kTextTraceCopyHex));
  auto* save = new QPushButton(text(kTextTraceSave));
  auto* clear = new QPushButton(text(kTextTraceClear));
  kept_ =
      new QLabel(ToQString(texts_.FormatText(kTextTraceKept, static_cast<std::uint32_t>(ring_.capacity()))));
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addWidget(filter_, 1);
  buttons->addWidget(follow_hint_);
  buttons->addWidget(copy);
  buttons->addWidget(save);
  buttons->addWidget(clear);
  buttons->addWidget(kept_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 2, 0, 0);
  layout->addLayout(buttons);
  layout->addWidget(splitter_, 1);

  QObject::connect(copy, &QPushButton::clicked, this, [this] { CopySelectedAsHex(); });
  QObject::connect(save, &QPushButton::clicked, this, [this] { SaveAsPcapng(); });
  QObject::connect(clear, &QPushButton::clicked, this, [this] {
    ring_.Clear();
    Rebuild({});
    SetFollowing(true);
  });
  QObject::connect(filter_, &QLineEdit::textChanged, this,
                   [this](const QString& value) { SetFilter(value); });
  QObject::connect(list_, &QTreeWidget::currentItemChanged, this, [this] { OnCurrentChanged(); });
  list_->installEventFilter(this);
  details_->installEventFilter(this);
  refresh_timer_.setInterval(kRefreshMilliseconds);
  QObject::connect(&refresh_timer_, &QTimer::timeout, this, [this] { Refresh(); });
  SetFollowing(true);
}

void TracePane::FitColumns() {
  // Each fixed column as wide as its widest text in the current language: the header's own
  // size hint, or the widest value with the item view's margins.
  QHeaderView* header = list_->header();
  const QFontMetrics metrics = list_->fontMetrics();
  const int margins = 2 * list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 12;
  const auto fit = [&](int column, const QStringList& values) {
    int width = header->sectionSizeHint(column);
    for (const QString& value : values) width = std::max(width, metrics.horizontalAdvance(value) + margins);
    list_->setColumnWidth(column, width);
  };
  fit(kColumnNumber, {QStringLiteral("#99999")});
  fit(kColumnTime, {QStringLiteral("00:00:00.000")});
  fit(kColumnSincePrevious, {QStringLiteral("999.999 ms")});
  fit(kColumnDirection,
      {ToQString(texts_.FormatText(kTextTraceSent)), ToQString(texts_.FormatText(kTextTraceReceived))});
  fit(kColumnDevice, {QStringLiteral("255.255.255.255:44818 UDP")});
  fit(kColumnCommand, {QStringLiteral("UnRegisterSession")});
  list_->setColumnWidth(kColumnService, 360);
  list_->setColumnWidth(kColumnStatus, 260);
  fit(kColumnPair, {QStringLiteral("#99999")});
  fit(kColumnResponseTime, {QStringLiteral("999.999 ms")});
  fit(kColumnLength, {QStringLiteral("9999")});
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

bool TracePane::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    // Selected text copies as the text view does; otherwise all the details of the packet.
    if (watched == details_ && details_->textCursor().hasSelection()) return false;
    if (!details_->toPlainText().isEmpty()) QApplication::clipboard()->setText(details_->toPlainText());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TracePane::SetFollowing(bool following) {
  following_ = following;
  follow_hint_->setText(
      ToQString(texts_.FormatText(following ? kTextTraceFollowing : kTextTraceNotFollowing)));
  if (following_ && list_->topLevelItemCount() > 0) list_->scrollToBottom();
}

void TracePane::OnCurrentChanged() {
  ShowSelected();
  if (updating_) return;
  // The user picked a row: the last one shown means "keep up with new packets".
  QTreeWidgetItem* current = list_->currentItem();
  QTreeWidgetItem* last = nullptr;
  for (int i = list_->topLevelItemCount() - 1; i >= 0 && last == nullptr; --i)
    if (!list_->topLevelItem(i)->isHidden()) last = list_->topLevelItem(i);
  SetFollowing(current == nullptr || current == last);
}

int TracePane::RowOf(std::uint64_t number) const {
  if (shown_.empty() || number < shown_.front().number || number > shown_.back().number) return -1;
  const std::uint64_t row = number - shown_.front().number;
  return shown_[row].number == number ? static_cast<int>(row) : -1;
}

void TracePane::ApplyFilter(QTreeWidgetItem* item) const {
  const TraceRowFilter filter(filter_->text().toStdString());
  if (filter.empty()) {
    item->setHidden(false);
    return;
  }
  const std::string device = item->text(kColumnDevice).toStdString();
  const std::string service = item->text(kColumnService).toStdString();
  const std::string status = item->text(kColumnStatus).toStdString();
  const std::string_view texts[] = {device, service, status};
  item->setHidden(!filter.Keeps(texts));
}

void TracePane::SetFilter(const QString& text) {
  if (filter_->text() != text) filter_->setText(text);  // comes back here through textChanged
  updating_ = true;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) ApplyFilter(list_->topLevelItem(i));
  updating_ = false;
  if (following_ && list_->topLevelItemCount() > 0) list_->scrollToBottom();
}

void TracePane::Append(const TracedPacket& packet) {
  const DecodedTrace decoded = DecodeTracedPacket(packet.bytes, packet.sent);
  const TraceExchange exchange = pairing_.Add(packet, decoded);
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(packet.time_microseconds / 1000);
  auto* item = new QTreeWidgetItem(QStringList{
      time.toString(QStringLiteral("HH:mm:ss.zzz")),
      ToQString(texts_.FormatText(packet.sent ? kTextTraceSent : kTextTraceReceived)),
      Address(packet.peer_address, packet.peer_port) + (packet.udp ? QStringLiteral(" UDP") : QString()),
      QString::fromStdString(decoded.command), QString::fromStdString(decoded.service),
      QString::fromStdString(decoded.status), QString::number(packet.bytes.size()), Number(packet.number),
      shown_.empty() && packet.number == 1
          ? QString()
          : QString::fromStdString(FormatTraceDuration(exchange.since_previous_microseconds)),
      QString(), QString()});
  item->setToolTip(kColumnService, item->text(kColumnService));
  item->setToolTip(kColumnStatus, item->text(kColumnStatus));
  for (int column : {kColumnLength, kColumnNumber, kColumnSincePrevious, kColumnPair, kColumnResponseTime})
    item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  if (exchange.request_number) {
    item->setText(kColumnPair, Number(*exchange.request_number));
    item->setText(kColumnResponseTime,
                  QString::fromStdString(FormatTraceDuration(*exchange.response_microseconds)));
    // The request names its reply (the first, for a search answered by many devices).
    const int request = RowOf(*exchange.request_number);
    if (request >= 0 && list_->topLevelItem(request)->text(kColumnPair).isEmpty())
      list_->topLevelItem(request)->setText(kColumnPair, Number(packet.number));
  }
  shown_.push_back(packet);
  list_->addTopLevelItem(item);
  ApplyFilter(item);  // an item hides only once it is in the list
}

void TracePane::Rebuild(const std::vector<TracedPacket>& packets) {
  const std::uint64_t selected =
      list_->currentItem()
          ? shown_[static_cast<std::size_t>(list_->indexOfTopLevelItem(list_->currentItem()))].number
          : 0;
  updating_ = true;
  shown_.clear();
  list_->clear();
  details_->clear();
  pairing_.Clear();
  for (const TracedPacket& packet : packets) Append(packet);
  const int row = RowOf(selected);
  if (row >= 0) list_->setCurrentItem(list_->topLevelItem(row));
  updating_ = false;
}

void TracePane::Refresh() {
  const std::uint64_t added = ring_.added();
  if (added == shown_up_to_) return;
  const std::vector<TracedPacket> packets = ring_.Snapshot();
  shown_up_to_ = added;
  // The ring keeps the newest packets in order, numbered without gaps: the list lets go of
  // those the ring let go and takes the ones after its last. When nothing it shows is in the
  // ring any more (or the ring was cleared) it starts over.
  const bool continues = !shown_.empty() && !packets.empty() && RowOf(packets.front().number) >= 0;
  if (!continues) {
    Rebuild(packets);
  } else {
    updating_ = true;
    while (!shown_.empty() && shown_.front().number < packets.front().number) {
      const bool current = list_->currentItem() == list_->topLevelItem(0);
      delete list_->takeTopLevelItem(0);
      shown_.pop_front();
      if (current) details_->clear();
    }
    const std::uint64_t last = shown_.back().number;
    for (const TracedPacket& packet : packets)
      if (packet.number > last) Append(packet);
    updating_ = false;
  }
  if (following_ && list_->topLevelItemCount() > 0) list_->scrollToBottom();
}

QString TracePane::DetailsText(const TracedPacket& packet) const {
  const DecodedTrace decoded = DecodeTracedPacket(packet.bytes, packet.sent);
  QString text = Number(packet.number) + QStringLiteral("  ") +
                 ToQString(texts_.FormatText(packet.sent ? kTextTraceSent : kTextTraceReceived)) +
                 QStringLiteral("  ") + Address(packet.peer_address, packet.peer_port) + QStringLiteral("\n");
  for (const TraceField& field : decoded.fields) {
    text += QStringLiteral("%1  %2%3: %4\n")
                .arg(field.offset, 4, 16, QLatin1Char('0'))
                .arg(QString(field.depth * 2, QLatin1Char(' ')), QString::fromStdString(field.name),
                     QString::fromStdString(field.value));
  }
  text += QStringLiteral("\n") + QString::fromStdString(TraceHexDump(packet.bytes));
  return text;
}

void TracePane::ShowSelected() {
  const int row = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
  if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) {
    details_->clear();
    return;
  }
  details_->setPlainText(DetailsText(shown_[static_cast<std::size_t>(row)]));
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
